// The "Character" table: its 230 rows in their fixed order against the
// list of the character natives, the declared arguments, results and help
// categories of the animation, skin, node, constraint, shadow, pad and
// movement rows; the rows of natives not built yet failing with what they
// need; the pad-button rows answering their numbers; the table bound to every character under
// "Character".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/character/character_natives_call.h"
#include "tests/support/native_type_codes.h"

namespace {

// The rows in order, as the character natives are listed.
const char* const kNames[] = {
    "_ResetAnimations", "_AddAnimationBlending", "_GetAnimation", "_RemoveAllAnimations", "_CheckAnimation",
    "_SetAnimationBlendFactor", "_GetPlayedAnimations", "_SetAnimationSpeedActive",
    "_SetAnimationFunctionActive", "_SetAnimationFunction", "_SetMesh", "_GetHeight", "_CurrentAnimation",
    "_AssignMultiAnim", "_GetPadControl", "_PadValue", "_ClickValue", "_BlendingPrevious",
    "_IsBlendingPrevious", "_SetAnimationFrame", "_ClearControlBuffer", "_Left", "_Right", "_Up", "_Down",
    "_Attack1", "_Attack2", "_Jump", "_Block", "_LeftStrafe", "_RightStrafe", "_TurnLeft", "_TurnRight",
    "_IsEndAnimation", "_GetAnimationFrame", "_GetAnimationTotalTime", "_NodeList", "_AddPartialAnimation",
    "_SetNodeListBlending", "_AddCamera", "_AddAnimForce", "_AddForce", "_SetSpeed", "_IsOnFloor",
    "_SetOnFloor", "_GetSpeedX", "_GetSpeedY", "_GetSpeedZ", "_GetNewSpeedX", "_GetNewSpeedY", "_GetNewSpeedZ",
    "_GetAnimSpeedX", "_GetAnimSpeedY", "_GetAnimSpeedZ", "_GetAnimAlpha", "_GetAnimBeta", "_GetAnimGamma",
    "_SetCylRadius", "_SetCylHeightRatioMin", "_SetCylHeightRatioMax", "_SetCylAngle", "_SetCylFOV",
    "_SetCylOtherAngle", "_SetCylOtherFOV", "_SetCylHeightToTestMin", "_SetCylHeightToTestMax",
    "_SendEventOnCylCollide", "_SetCylDistance", "_NoCylSecondaryEvent", "_SetCylSecondaryEvent",
    "_SetOrientation", "_GetPosition", "_SetPosition", "_Link", "_Unlink", "_LinkToScene", "_UnlinkFromScene",
    "_UnlinkObjects", "_GetNodePosition", "_LockCamera", "_SetCameraParameters", "_UnlockCamera", "_IsPresent",
    "_GetID", "_NPC", "_SetRumble", "_RemoveCameraActive", "_GetOrientation", "_GetRelativePoint",
    "_GetPadOrientation", "_GetPadLength", "_IsAngleIn", "_SetCameraOrientation", "_Spawn", "_GetDiffAngle",
    "_InAnimationFrame", "_PrintNodeList", "_SetPitch", "_SetRoll", "_GetDistToFloor", "_SphereCast",
    "_GetNodeOrientation", "_SetAuxiliaryOrientation", "_AddForceRelative", "_CalcOrientation",
    "_GetCameraCount", "_GetCameraAt", "_SetCameraVTrans", "_GetCameraVTrans", "_SetCameraHTrans",
    "_GetCameraHTrans", "_SetCameraTrans", "_GetCameraTrans", "_SetAnimControl", "_TakeAnimForce",
    "_LockClicked", "_TestCylCollide", "_SetCameraFOV", "_GetCameraFOV", "_SetForce", "_SetNodeVisible",
    "_IsNodeVisible", "_GetNodePositionAndOppSpeed", "_GetNodePositionOrientation", "_SetNodeRotation",
    "_SetNodePosition", "_ReplaceTexture", "_GetName", "_GetCameraDist", "_SetCameraDist", "_CameraLeft",
    "_CameraRight", "_CameraUp", "_CameraDown", "_GetPadCameraOrientation", "_GetCameraOrientation",
    "_AttachCameraToNode", "_DetachCamera", "_SetVirtualPad", "_GetPathLength", "_GetPathID",
    "_GetPathPointOrientation", "_GetPathPoint", "_GetPathPointCount", "_GetPathPointAt", "_SetPathPointAt",
    "_GetPathLength", "_GetPathPointOrientationWidth", "_GetPathPointScal", "_GetPathTime", "_GetPathDist",
    "_GetPathDistWidth", "_SetPhysic", "_GetPhysic", "_IsVisible", "_GetDistance", "_ControlIsPrivate",
    "_SavePad", "_GetDistanceFrom", "_GetPointOrientation", "_DotProduct", "_StaticAnimation",
    "_CopyLinkObject", "_CopyLinkObjectNoUnlink", "_IsNodeExist", "_GetTextures", "_SelectMaterial",
    "_SetMaterialAmbient", "_SetMaterialDiffuse", "_SetMaterialSpecular", "_SetCameraPitch", "_GetCameraPitch",
    "_SetCameraYaw", "_GetCameraYaw", "_SetCameraRoll", "_GetCameraRoll", "_GetCameraPos", "_TransformVertices",
    "_Scale", "_IsPathLocked", "_LinkObjectToNode", "_GetFloorMaterial", "_SetShape", "_SetFootRadius",
    "_SetDefaultClockTime", "_DrawLines", "_SetReceiveShadows", "_SetCastShadow", "_SetClientDefinePos",
    "_GetPhysicObject", "_GetExternalAnimationID", "_IsExternalAnimationPlayed", "_SetInternalPathPoints",
    "_GetInternalPathPoints", "_GetTimeline", "_SetPastilleActive", "_SetPastilleProperties",
    "_SetAnimationOnFrameFunction", "_GetCameraInfo", "_SetAnimationPointLoop", "_SetNodeReceiveShadows",
    "_SetNodeCastShadow", "_GetAllVisibleNodes", "_SetAllNodesVisible", "_GetAllCastShadowsNodes",
    "_GetNodeTrackCount", "_GetNodeTrack", "_GetNodes", "_SetMorphIndices", "_AddMorphForm", "_SetMorphWeight",
    "_RecalcMorph", "_GetNodeModifier", "_SetNodeToModifier", "_AddMorphFormFromNode",
    "_GetNodeRelativePosition", "_SetConstraintPosition", "_SetConstraintRotation",
    "_GetConstraintPositionNode", "_SetUserMatrixActive", "_GetBlendingPrevious", "_GetAnimationTotalFrame",
    "_CreateUserAnimation", "_SetRotKey", "_AddCameraRendering", "_RemoveCameraRendering",
    "_SetCameraRenderTarget", "_UpdateCamera", "_UpdateAnimation", "_GetAnimationName",
};
// The number does two jobs: the loops run below it, and CharacterNatives[kCount] is read as the
// entry after the last row. The table therefore has to hold 231 entries, the last one with a null
// name.
constexpr uint32_t kCount = 230;
// This counts the strings of kNames at compile time, which also catches a forgotten comma: two
// neighbouring literals would join into one string and leave 229. It says nothing about
// CharacterNatives, whose length is tested at run time.
static_assert(sizeof kNames / sizeof kNames[0] == kCount, "230 rows");

// The animation, skin, node, constraint, shadow, pad and movement rows:
// row, required
// count, the four declared types (S string, N number, B boolean, L list,
// F function, P process, O object, U unknown, - none), result, help
// category.
struct DECLARED {
    // Index into CharacterNatives, and into kNames for the same row. The entries need not be
    // sorted: the list goes from 229 back to 14 where the pad group starts.
    uint32_t row;
    // Compared exactly with the row's own count. It can't be worked out from the types: row 6
    // declares "NNB-" yet requires 0, while row 1 declares the same types and requires 3.
    uint32_t required;
    // Four characters are read from here, so a shorter string must be filled up with dashes. A
    // dash keeps its position and need not be at the end: in "N-N-" of row 57 the third argument
    // is declared although the second is not.
    const char* types;
    // Uses the same letters as the types, with a dash for a row that declares no result.
    char result;
    // Written without the period that follows it in the help text, because the test adds the
    // period itself.
    const char* category;
};
// Not every row is listed. One that is left out, such as row 21, still has its name, function and
// extra text tested, but its argument types, result and help go unchecked, so a change to those in
// such a row passes unnoticed here.
const DECLARED kDeclared[] = {
    {0, 0, "----", '-', "Animation"},
    {1, 3, "NNB-", '-', "Animation"},
    {2, 2, "SB--", 'N', "Animation"},
    {3, 0, "SB--", '-', "Animation"},
    {4, 1, "SB--", 'L', "Animation"},
    {5, 2, "NN--", '-', "Animation"},
    {6, 0, "NNB-", 'L', "Animation"},
    {7, 2, "NBB-", '-', "Animation"},
    {8, 2, "NBB-", '-', "Animation"},
    {9, 2, "NFB-", '-', "Animation"},
    {10, 1, "S---", 'N', "Geometry"},
    {12, 0, "----", '-', "Animation"},
    {13, 0, "----", '-', "Animation"},
    {17, 1, "N---", '-', "Animation"},
    {18, 0, "----", 'B', "Animation"},
    {19, 2, "NN--", '-', "Animation"},
    {33, 1, "N---", 'B', "Animation"},
    {34, 1, "N---", 'N', "Animation"},
    {35, 1, "N---", 'N', "Animation"},
    {36, 1, "L---", 'N', "Edit"},
    {37, 4, "NNNB", '-', "Animation"},
    {38, 2, "NN--", '-', "Animation"},
    {73, 2, "SSN-", '-', "Geometry"},
    {74, 1, "SNN-", '-', "Geometry"},
    {75, 0, "SSN-", '-', "Geometry"},
    {76, 0, "SSN-", '-', "Geometry"},
    {77, 1, "SNN-", '-', "Geometry"},
    {78, 1, "SNN-", 'L', "Geometry"},
    {95, 3, "NNN-", 'B', "Animation"},
    {96, 0, "NNN-", '-', "Edit"},
    {101, 1, "SLL-", 'N', "Geometry"},
    {113, 1, "NNNN", '-', "Animation"},
    {114, 1, "BNNN", '-', "Physic"},
    {120, 2, "SBNN", '-', "Geometry"},
    {121, 1, "SBNN", 'B', "Geometry"},
    {122, 1, "SBNN", 'L', "Geometry"},
    {123, 1, "SBNN", 'L', "Geometry"},
    {124, 4, "SNNN", '-', "Geometry"},
    {125, 4, "SNNN", '-', "Geometry"},
    {161, 0, "NNNN", 'N', "Animation"},
    {162, 3, "PSSN", '-', "Geometry"},
    {163, 3, "PSSN", '-', "Geometry"},
    {164, 1, "SSSN", 'B', "Geometry"},
    {180, 2, "PSNN", 'B', "Object"},
    {184, 1, "NLNN", '-', "Animation"},
    {186, 1, "BLNN", '-', "Shadows"},
    {187, 1, "BLNN", '-', "Shadows"},
    {190, 0, "BBBB", 'N', "Animation"},
    {191, 0, "BBBB", 'B', "Animation"},
    {195, 1, "BBBB", '-', "Shadows"},
    {196, 3, "NNSB", '-', "Shadows"},
    {197, 2, "NFSB", '-', "Animation"},
    {199, 2, "NN--", '-', "Animation"},
    {200, 2, "SBNN", '-', "Shadows"},
    {201, 2, "SBNN", '-', "Shadows"},
    {202, 0, "SBNN", 'L', "Geometry"},
    {203, 1, "BBNN", '-', "Geometry"},
    {204, 0, "SBNN", 'L', "Shadows"},
    {205, 1, "SNN-", 'N', "NodeTrack"},
    {206, 2, "SNN-", 'S', "NodeTrack"},
    {207, 1, "SNN-", 'L', "Node"},
    {212, 0, "----", 'O', "Node"},
    {213, 1, "S---", '-', "Node"},
    {215, 1, "S---", 'O', "Geometry"},
    {216, 2, "UONN", '-', "Geometry"},
    {217, 3, "UONN", '-', "Geometry"},
    {218, 0, "-ONN", 'U', "Geometry"},
    {219, 1, "BONN", 'U', "Geometry"},
    {220, 0, "BONN", 'N', "Geometry"},
    {221, 1, "N---", 'N', "Animation"},
    {222, 0, "----", 'N', "Animation"},
    {223, 3, "OSN-", '-', "Animation"},
    {228, 0, "----", '-', "Animation"},
    {229, 1, "N---", 'S', "Animation"},
    // The pad and movement rows.
    {14, 0, "N---", 'O', "Pad"},
    {15, 1, "N---", 'N', "Pad"},
    {16, 2, "NN--", 'B', "Pad"},
    {20, 0, "----", '-', "Pad"},
    {31, 1, "N---", '-', "Pad"},
    {32, 1, "N---", '-', "Pad"},
    {40, 3, "NNN-", '-', "Physic"},
    {41, 3, "NNN-", '-', "Physic"},
    {42, 3, "NNN-", '-', "Physic"},
    {43, 0, "NNN-", 'B', "Physic"},
    {44, 1, "BNN-", '-', "Physic"},
    {45, 0, "BNN-", 'N', "Physic"},
    {46, 0, "BNN-", 'N', "Physic"},
    {47, 0, "BNN-", 'N', "Physic"},
    {48, 0, "BNN-", 'N', "Physic"},
    {49, 0, "BNN-", 'N', "Physic"},
    {50, 0, "BNN-", 'N', "Physic"},
    {51, 0, "BNN-", 'N', "Physic"},
    {52, 0, "BNN-", 'N', "Physic"},
    {53, 0, "BNN-", 'N', "Physic"},
    {54, 0, "BNN-", 'N', "Physic"},
    {55, 0, "BNN-", 'N', "Physic"},
    {56, 0, "BNN-", 'N', "Physic"},
    {70, 1, "NUU-", '-', "Geometry"},
    {71, 0, "NNN-", 'L', "Geometry"},
    {72, 3, "NNN-", '-', "Geometry"},
    {85, 1, "NNN-", '-', "Pad"},
    {87, 0, "SNNN", 'N', "Geometry"},
    {89, 0, "SNNN", 'N', "Pad"},
    {90, 0, "SNNN", 'N', "Pad"},
    {97, 1, "NNN-", '-', "Geometry"},
    {98, 1, "NNN-", '-', "Geometry"},
    {102, 1, "NLL-", '-', "Geometry"},
    {103, 3, "NNN-", '-', "Physic"},
    {115, 1, "LNNN", '-', "Pad"},
    {119, 3, "NNNN", '-', "Physic"},
    {134, 0, "SNNN", 'N', "Pad"},
    {138, 1, "LNNN", '-', "Pad"},
    {156, 1, "BNNN", '-', "Pad"},
    {157, 1, "BNNN", '-', "Pad"},
    {178, 3, "NNNN", '-', "Geometry"},
    // The body, cylinder and query rows.
    {11, 0, "S---", 'N', "Geometry"},
    {57, 1, "N-N-", '-', "Cylinder"},
    {58, 1, "N-N-", '-', "Cylinder"},
    {59, 1, "N-N-", '-', "Cylinder"},
    {60, 1, "N-N-", '-', "Cylinder"},
    {61, 1, "N-N-", '-', "Cylinder"},
    {62, 1, "N-N-", '-', "Cylinder"},
    {63, 1, "N-N-", '-', "Cylinder"},
    {64, 1, "N-N-", '-', "Cylinder"},
    {65, 1, "N-N-", '-', "Cylinder"},
    {66, 2, "NUU-", '-', "Cylinder"},
    {67, 1, "NUU-", '-', "Cylinder"},
    {68, 0, "NUU-", '-', "Cylinder"},
    {69, 2, "NUU-", '-', "Cylinder"},
    {82, 0, "LNN-", 'B', "Player"},
    {83, 0, "LNN-", 'B', "Player"},
    {84, 0, "NNN-", '-', "Player"},
    {88, 3, "NNNN", 'L', "Geometry"},
    {91, 3, "NNNN", 'B', "Math"},
    {94, 4, "NNNN", 'N', "Math"},
    {99, 0, "NNN-", 'N', "Geometry"},
    {100, 3, "LLN-", 'N', "Geometry"},
    {104, 2, "LLN-", 'N', "Geometry"},
    {116, 1, "BNNN", '-', "Cylinder"},
    {127, 0, "SSNN", 'S', "Player"},
    {152, 1, "BNNN", '-', "Physic"},
    {153, 0, "BNNN", 'B', "Physic"},
    {154, 2, "PNNN", 'B', "Geometry"},
    {155, 1, "PNNN", 'N', "Geometry"},
    {158, 3, "NNNN", 'N', "Geometry"},
    {159, 3, "NNNN", 'N', "Geometry"},
    {160, 3, "NNNN", 'N', "Math"},
    {181, 0, "PSNN", 'U', "Material"},
    {182, 2, "SLNN", '-', "Physic"},
    {183, 1, "NLNN", '-', "Physic"},
    {185, 2, "LLNN", '-', "Debug"},
    {188, 1, "BBBB", 'U', "Network"},
    {189, 0, "BBBB", 'O', "Physic"},
    // The path-following rows.
    {139, 0, "NNNN", 'N', "Path"},
    {140, 0, "NNNN", 'N', "Path"},
    {141, 1, "NNNN", 'N', "Path"},
    {142, 1, "NNNN", 'L', "Path"},
    {143, 0, "NNNN", 'N', "Path"},
    {144, 1, "NNNN", 'L', "Path"},
    {145, 2, "NLNN", '-', "Path"},
    {146, 0, "NNNN", 'N', "Path"},
    {147, 3, "NNNN", 'N', "Path"},
    {148, 1, "NNNN", 'N', "Path"},
    {149, 0, "NNNN", 'N', "Path"},
    {150, 1, "NNNN", 'N', "Path"},
    {151, 3, "NNNN", 'N', "Path"},
    {179, 0, "NNNN", 'B', "Path"},
    {192, 1, "LBBB", '-', "InternalPath"},
    {193, 0, "BBBB", 'L', "InternalPath"},
};

// Position is what counts here, since kDeclared and the pad-button test address rows by number. A
// row inserted in the middle shifts the ones after it, and the failures then begin at the place of
// the insertion.
TEST(CharacterTableTest, RowsStandInTheirOrder)
{
    for (uint32_t i = 0; i < kCount; ++i) {
        // A null name marks the end of the table, so meeting one before row 230 means the table is
        // too short. The assertion stops the test there, because going on could read past the end
        // of the array.
        ASSERT_NE(CharacterNatives[i].name, nullptr) << "row " << i;
        EXPECT_STREQ(CharacterNatives[i].name, kNames[i]) << "row " << i;
        // This holds for rows that kDeclared leaves out as well: each of the 230 names needs a
        // function behind it.
        EXPECT_NE(CharacterNatives[i].function, nullptr) << kNames[i];
    }
    // The loop alone would accept a longer table, as it looks no further than row 229. This line
    // makes an additional row at the end fail until kNames and kCount are extended with it.
    EXPECT_EQ(CharacterNatives[kCount].name, nullptr);
    // Row 146 repeats row 139 with the same function; 42 and 119 share one.
    EXPECT_EQ(CharacterNatives[146].function, CharacterNatives[139].function);
    // Sharing a function does not mean sharing a declaration: kDeclared gives row 42 the types
    // "NNN-" and row 119 "NNNN". An edit to the common function changes both natives.
    EXPECT_EQ(CharacterNatives[119].function, CharacterNatives[42].function);
}

// The letters of each kDeclared entry go through NativeTypeOf and are compared with the codes in
// the table. The checks are expectations, not assertions, so one run reports each row that differs
// instead of stopping at the first.
TEST(CharacterTableTest, BuiltRowsDeclareTheirArgumentsResultsAndCategories)
{
    for (const DECLARED& d : kDeclared) {
        const NATIVE_ROW& row = CharacterNatives[d.row];
        // The comparisons below print only values, so the trace adds the native's name to each
        // failure in this pass of the loop.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.required, d.required);
        // All four places are compared, including those beyond the required count and the dashes.
        // Row 0 with "----" thus expects the code for no type four times, and a stray type left in
        // an unused place fails.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(row.types[k], NativeTypeOf(d.types[k])) << "argument " << k;
        EXPECT_EQ(row.result, NativeTypeOf(d.result));
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // prefix test and gives npos otherwise. The added period keeps categories apart: "Node."
        // does not match a help text that starts with "NodeTrack.". The string is built straight
        // from the help pointer, so each listed row needs a help text that isn't null.
        EXPECT_EQ(std::string(row.help).rfind(std::string(d.category) + ".", 0), 0u) << row.help;
    }
    // The only extra texts.
    for (uint32_t i = 0; i < kCount; ++i) {
        // The four rows named here are the ones kDeclared gives an object result (O). The other
        // 226 must hold an empty string and not a null pointer, because EXPECT_STREQ treats the
        // two as different.
        const char* extra = i == 14 ? "PadControl" : i == 189 ? "PhysicObject" : i == 212 ? "NodeModifier"
                          : i == 215 ? "Point2" : "";
        EXPECT_STREQ(CharacterNatives[i].extra, extra) << kNames[i];
    }
    // For the other rows only the category is compared. These two help texts are compared in full,
    // so their spelling and spacing count too.
    EXPECT_STREQ(CharacterNatives[9].help, "Animation. p1 : animid p2 : func (with previous next time. Must return a "
                                           "list : [ vx vy vz va vb vc ]).");
    EXPECT_STREQ(CharacterNatives[217].help, "Geometry. constraint to a node(p1) with a angle(p2) -> select the "
                                             "axes(p3 : [ boolean boolean boolean ])");
}

// The tests above read only the static table and need no fixture. Those below create characters
// and run natives, which takes the set-up of CharacterTest.
class CharacterTableCallTest : public CharacterTest {};

TEST_F(CharacterTableCallTest, PadButtonRowsAnswerTheirNumbers)
{
    PLAYER* character = MakeCharacter();
    ASSERT_NE(character, nullptr);
    // The pad's buttons in order: left, right, up, down, two attacks,
    // jump, block, two strafes, then the four camera directions.
    const uint32_t rows[] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 130, 131, 132, 133};
    // The loop variable is both the index into the rows and the expected answer. Button 0 is row
    // 21, "_Left", and must answer 0; button 10 is row 130, "_CameraLeft", and must answer 10.
    // Reordering the list of rows therefore changes what is expected.
    for (int32_t button = 0; button < 14; ++button) {
        // Made anew for each call and passed on as constructed, so nothing from one native reaches
        // the next.
        SCENE_ARGS args;
        ASSERT_TRUE(CallCharacter(character, kNames[rows[button]], args.values));
        // The answer is taken from the main thread's result, not from CallCharacter, whose own
        // return value is tested just above. It has to be read before the next call.
        EXPECT_EQ(MainVMThread->result.AsInteger(), button) << kNames[rows[button]];
    }
}

// Two characters exist at the same time, so the test can tell the shared part from the separate
// one: both descriptors must point to the one CharacterNatives array, while each has its own
// character as self.
TEST_F(CharacterTableCallTest, EveryCharacterRegistersTheTableBoundToItself)
{
    // Each script uses a native of the table, row 6 here and row 220 in the second. If a character
    // can't be made, the assertions below print the raw output.
    PLAYER* one = MakeCharacter("_Print _GetPlayedAnimations\n", "A.logo");
    PLAYER* two = MakeCharacter("_Print _GetBlendingPrevious\n", "B.logo");
    ASSERT_NE(one, nullptr) << RawOutput();
    ASSERT_NE(two, nullptr) << RawOutput();
    for (PLAYER* character : {one, two}) {
        // A fresh array for each character, so that the count below covers the registrations of
        // this one alone.
        NATIVE_FUNCTION_ARRAY natives;
        character->RegisterNatives(natives);
        int found = 0;
        // The loop does not stop at the first match, because a second "Character" entry has to be
        // counted as well. The name is tested for null before strcmp, which must not be given a
        // null pointer.
        for (NATIVE_FUNCTION* descriptor : natives)
            if (descriptor->name && std::strcmp(descriptor->name, "Character") == 0) {
                ++found;
                // Compares addresses, so a copy of the table with equal rows would fail.
                EXPECT_EQ(descriptor->table, CharacterNatives);
                EXPECT_EQ(descriptor->self, character);
            }
        // A count of 0 means the table was not registered, 2 or more that it was registered
        // repeatedly. As an expectation it lets the test go on to the release below even when it
        // fails.
        EXPECT_EQ(found, 1);
        // Comes after the loop because the loop still reads the name, table and self of the
        // descriptors.
        ReleaseScriptableDescriptorsOf(natives);
    }
    // The class name and the registration's name differ only in case, and EXPECT_STREQ is
    // case-sensitive, so the two can't be swapped. Neither is the name "Character" under which the
    // table is registered.
    EXPECT_STREQ(one->GetClassName(), "Player");
    EXPECT_STREQ(one->GetClassRegistration()->name, "PLAYER");
}

} // namespace
