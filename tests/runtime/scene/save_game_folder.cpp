// The yard, a small game that saves itself midway (see save_game_folder.h).
#include "tests/runtime/scene/save_game_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <tuple>

#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga_picture.h"

namespace {

// The first script: constant frame time, no drawing, scripts from the
// script folder; a save named by "load.txt" is loaded and its scene made
// active, or the yard starts anew.
const char* const kMain = R"(~ The first script of the yard. ~
set mode _LoadString "mode.txt"
_SetConstantTime true
_SetScriptDirectory "EXTDatasScript"
~ The whole game ("whole.txt") draws through the fixed-function plug-in
  and names its scene apart from its script. ~
set whole _IsFileExist "whole.txt"
set renderer -1
set name "Yard.logo"
if whole [ set renderer 0 set name "Courtyard" ]
~ F8 is pressed on the user window of the edit mode, the developer keys on. ~
if equal mode "key" [
  _ZANTDebug true
  _CreateUserWindow
  _SetRenderer renderer
  _Simulate true
] [
  _SetRenderer renderer
  _SetRuntime true false 320 240
]
~ The yard is made, or a save of it loaded, in the first frame, once the
  renderer runs in every mode (in the edit mode's user window it starts
  after this script): an interface's bitmaps and the scene's views need
  it. A loaded game ends by itself 30 frames on; one whose saved values
  make it run on (a damaged save) is stopped here. ~
set loading _IsFileExist "load.txt"
set ticks 0
to load [
  set saved _LoadData _LoadString "load.txt"
  set there _IsSceneExist name
  _Print ["main: loaded " saved ", scene there " there]
  if there [ _SetActiveScene name ] [
    _Print "main: no scene"
    _CreateScene "Bye" "bye.logo"
    _SetActiveScene "Bye"
  ]
]
to watch [
  set ticks ticks + 1
  if ticks = 1 [ if loading [ load ] [ _CreateScene name "Yard.logo" ] ]
  if loading & (ticks = 60 ) [
    _Print "main: the loaded game runs on"
    _CreateScene "Bye" "bye.logo"
    _SetActiveScene "Bye"
  ]
]
_SetOnFrame @watch
)";

// The scene. Its frame: the fields right after a save was written or
// loaded, the trace, the save at its frame, the frame count. Members print
// their own fields and trace through two named events, in the same step.
const char* const kYard = R"(~ The yard: a level, two skinned characters (one hung under a level node),
  two objects (one hung under a character's hand), an interface, a
  dialogue, two viewports (the level's free camera and the walker's). ~
set mode _LoadString "mode.txt"
set whole _IsFileExist "whole.txt"
set saveAt 10
if whole [ set saveAt 30 ]
set k 0
set justSaved false
set resumed false
set broken false
set endAt -1
set fieldsEvent _CreateEventNamed "fields"
set traceEvent _CreateEventNamed "trace"
_CreateLevel "room.logo"
~ The whole game: the scene's own look, set once, which a save keeps. ~
if whole [ _SetBackgroundColor 0.25 0.5 0.75 _SetAmbient 1 0.5 0.3 0.2 ]
set walker _CreatePlayer "walker.logo" "walker.logo" false
set guard _CreatePlayer "guard.logo" "guard.logo" false
~ The save holds where a character's root hangs, not whether it follows
  the character's body: a load makes every root follow its body again,
  while the linking rows stop that. The guard follows its body under the
  post, as a load brings it back. ~
_LinkCharacterToLevelNode guard "post"
_EventRecept (_CreateEventNamed "follow body" ) guard 0
set crate _CreateObject "crate.logo"
set badge _CreateObject "badge.logo"
_LinkObjectToCharacterNode badge walker "hand"
~ The whole game: a token the interface shows in a panel. ~
if whole [ set token _CreateObject "token.logo" ]
_CreateInterface "menu.logo"
_CreateDialog "talk.logo"
~ Two viewports: the first the level's free camera, the second following
  the walker. ~
_CreateCameras [2 0 0 0.5 1 1.25 0.5 0 1 1 1.25]
_FreeLevelCamera 0
_CameraPlayer walker 1

to place p [ return toseparatedstring p "" " " ]
to camera i [
  set c _GetCameraPosition i
  return place [c._GetX c._GetY c._GetZ]
]
to fields [
  _Print ["field frame " k]
  _Print ["field characters " _GetPlayersCount]
  set i 0
  while i < _GetPlayersCount [
    set p _GetPlayerAt i
    _Print ["field character " i " " p " at" place _GetPlayerPosition p]
    set i i + 1
  ]
  _Print ["field objects " _GetObjectsCount]
  set j 0
  while j < _GetObjectsCount [
    set o _GetObjectAt j
    _Print ["field object " j " " o " at" place _GetObjectPosition o]
    set j j + 1
  ]
  _Print ["field level " _GetLevel]
  _Print ["field camera 0 at" camera 0]
  _Print ["field camera 1 at" camera 1]
  _Event fieldsEvent k
]
to trace [
  _Print ["trace " k " yard walker" place _GetPlayerPosition walker " guard" place _GetPlayerPosition guard
          " crate" place _GetObjectPosition crate " badge" place _GetObjectPosition badge
          " cameras" camera 0 camera 1]
  _Event traceEvent k
]
to save [
  cases equal mode "data" [
          fields
          set endAt k + 30
          set justSaved true
          _Print ["yard: saved " _SaveData "game.sav" processid]
          set justSaved false
        ]
        equal mode "post" [
          set endAt k + 31
          set justSaved true
          _PostSaveData "game.sav" processid
          _Print ["yard: save posted, file there " _IsFileExist "game.sav"]
        ]
        equal mode "broken" [
          ~ The guard hung under a node of its own put between it and the
            level's post: no load could find that node. ~
          _EventRecept (_CreateEventNamed "unhang" ) guard 0
          set broken true
          _PostSaveData "game.sav" processid
          _Print "yard: broken save posted"
        ]
        equal mode "key" [ _Print "yard: press F8" ]
        equal mode "none" [ set endAt k + 30 ]
  end
]
to play [
  if justSaved [ set justSaved false set resumed true fields ]
  ~ F8 saves at the start of a frame, before the scene's scripts run: the
    run that saved and the run that loaded both see the file first here. ~
  if (equal mode "key" ) & (endAt < 0 ) & (_IsFileExist "Save0.sav" ) [
    set endAt k + 30
    set resumed true
    _Print ["yard: saved by F8 at " k]
    fields
  ]
  trace
  if (k = saveAt ) & (not resumed ) [ save ]
  if (equal mode "post" ) & (k = saveAt + 1 ) [
    _Print ["yard: a frame after the posted save, file there " _IsFileExist "game.sav"]
  ]
  ~ The whole game's last three frames, drawn. ~
  if whole & (k = 58 ) [ _SnapShot "shot58.jpg" ]
  if whole & (k = 59 ) [ _SnapShot "shot59.jpg" ]
  if whole & (k = 60 ) [ _SnapShot "shot60.jpg" ]
  if k = endAt [
    if whole [ fields ]
    _Print "yard: done"
    _Quit
  ]
  set k k + 1
]
to frame [ if broken [ _Print "yard: done" _Quit ] [ play ] ]
_SetOnFrame @frame
_Print "yard: ready"
)";

// The level: its file, its camera, the floor turning each frame (the post
// and the guard hung under it go round), its camera drawn back, its free
// camera moving along x.
const char* const kRoom = R"(~ The room. ~
set turns 0
_SetMesh "room.qz"
_SetCameraActive "eye"
to fields k [ _Print ["field room turns " turns " post" toseparatedstring _GetNodePosition "post" "" " "] ]
to trace k [ _Print ["trace " k " room turns " turns " post" toseparatedstring _GetNodePosition "post" "" " "] ]
to frame [
  set turns turns + 1
  _TurnNode "floor" 0 0 3
  set back 0 - turns * 5
  _SetNodeMatrix "eye" [1 0 0 0 1 0 0 0 1 0 back 200]
  _SetFreeCameraPosTarget [turns * 3 -400 250] [0 0 50]
]
_AttachToEvent _CreateEventNamed "fields" processid @fields
_AttachToEvent _CreateEventNamed "trace" processid @trace
_SetOnFrame @frame
)";

// A character: its skin, a looping walk, and for the walker a step along x
// each frame.
std::string Character(const char* name, int step)
{
    // The text is glued from literals and the two arguments; the leading std::string makes the
    // plus signs concatenate. The name goes into the printed lines alone, while a step other than
    // 0 adds a _SetPosition to the frame function. Character("walker", 2) gives "set steps steps +
    // 1 _SetPosition steps * 2 0 0", so x is 20 when steps is 10. The position is computed from
    // the count and not added to the last one, so it depends on steps being right after a load.
    // Both characters attach "unhang" and "follow body", which the yard raises for the guard.
    return std::string("~ A character of the yard. ~\n"
                       "set steps 0\n"
                       "_SetMesh \"skin.qzs\"\n"
                       "set walk _GetAnimation \"walk.qzs\" false\n"
                       "_AddAnimationBlending walk 0 true\n"
                       "to here [ return toseparatedstring _GetPosition \"\" \" \" ]\n"
                       "to hand [ return toseparatedstring _GetNodePosition \"hand\" \"\" \" \" ]\n"
                       "to fields k [ _Print [\"field ") +
           name + " steps \" steps \" walk frame \" _GetAnimationFrame walk \" at\" here \" hand\" hand] ]\n"
                  "to trace k [ _Print [\"trace \" k \" " +
           name + " walk frame \" _GetAnimationFrame walk \" at\" here \" hand\" hand] ]\n"
                  "to frame [ set steps steps + 1 " +
           (step ? "_SetPosition steps * " + std::to_string(step) + " 0 0 " : std::string()) +
           "]\n"
           "~ A camera preset: the follow camera 300 behind, a little above. ~\n"
           "_AddCamera 1 [0 0 100 300 0.5 0.3 0 0] 0\n"
           "to unhang v [\n"
           "  set modifier _GetNodeModifier\n"
           "  modifier._SelectNode \"_root_perso\"\n"
           "  modifier._InsertDummy \"stand\"\n"
           "]\n"
           "_AttachToEvent _CreateEventNamed \"fields\" processid @fields\n"
           "_AttachToEvent _CreateEventNamed \"trace\" processid @trace\n"
           "_AttachToEvent _CreateEventNamed \"unhang\" processid @unhang\n"
           "to follow v [ _SetUserMatrixActive true ]\n"
           "_AttachToEvent _CreateEventNamed \"follow body\" processid @follow\n"
           "_SetOnFrame @frame\n";
}

// An object: for the crate a step along y each frame.
std::string Object(const char* name, bool moves)
{
    // An object prints its count and place on "fields" but has no "trace" function, since the
    // yard's own trace line already gives the places of the crate and the badge. Without moves the
    // frame function still counts t, so there is a changing value to compare, and the place is
    // left to whatever the object hangs under. With moves, t = 10 puts it at 50 40 0.
    return std::string("~ An object of the yard. ~\n"
                       "set t 0\n"
                       "to fields k [ _Print [\"field ") +
           name + " t \" t \" at\" toseparatedstring _GetPosition \"\" \" \"] ]\n"
                  "to frame [ set t t + 1 " +
           (moves ? "_SetPosition 50 t * 4 0 " : "") +
           "]\n"
           "_AttachToEvent _CreateEventNamed \"fields\" processid @fields\n"
           "_SetOnFrame @frame\n";
}

// An interface or a dialogue: a count of its frames.
std::string Counter(const char* name)
{
    // The count is the whole state of such a member: if a load lost it or started it anew, the
    // "frames" number in its next trace line would differ from the saving run. The text ends with
    // a newline so that a further piece of script can be appended to it.
    return std::string("~ A member of the yard that counts its frames. ~\n"
                       "set n 0\n"
                       "to fields k [ _Print [\"field ") +
           name + " frames \" n] ]\n"
                  "to trace k [ _Print [\"trace \" k \" " +
           name + " frames \" n] ]\n"
                  "to frame [ set n n + 1 ]\n"
                  "_AttachToEvent _CreateEventNamed \"fields\" processid @fields\n"
                  "_AttachToEvent _CreateEventNamed \"trace\" processid @trace\n"
                  "_SetOnFrame @frame\n";
}

// The whole game's additions to the interface and the dialogue: a panel
// showing a text over a bitmap, a panel showing the token, a looping tone
// of the interface; the dialogue speaking a line. Their fields are what
// the scripts read of them.
const char* const kHudWhole = R"(~ The interface of the whole game. ~
to hud k [
  _SetCurrentPanel 0
  _Print ["field hud panels " _GetPanelsCount " text " _GetText " bitmap " _GetBitmapName
          " at" toseparatedstring _GetPosition "" " "]
  _SetCurrentPanel 1
  _Print ["field hud shows " _GetObjectInPanel " tone " _GetSoundName 1]
]
if _IsFileExist "whole.txt" [
  _CreatePanel
  _SetCurrentPanel 0
  _SetPosition 0.05 0.05 0
  _SetSize 0.3 0.2
  _SetBitmap _GetBitmap "hud.tga"
  _SetText "HUD"
  _CreatePanel
  _SetCurrentPanel 1
  _SetPosition 0.6 0.6 0
  _SetSize 0.3 0.3
  _SetObjectInPanel _GetObjectAt 2
  _SetSound "tone.wav" true 1 false
  _PlaySound 1 [0 0 0] [0 0 0]
  _AttachToEvent _CreateEventNamed "fields" processid @hud
]
)";

// This is appended to the text of Counter("talk"), so its function is named talk: calling it
// fields would redefine the one that prints the frame count. Both are attached to the same
// "fields" event. Without "whole.txt" the function is defined but not attached, and no sound
// starts.
const char* const kTalkWhole = R"(~ The dialogue of the whole game. ~
to talk k [ _Print ["field talk speaking " _IsSoundPlaying] ]
if _IsFileExist "whole.txt" [
  _PlaySound "line.wav"
  _AttachToEvent _CreateEventNamed "fields" processid @talk
]
)";

// Takes over the scene it is given: callers pass a freshly built one and do not use it, or nodes
// linked under it, after the call. It returns void because ASSERT_EQ needs that.
void SaveEngineScene(qzcScene* file, const std::string& path)
{
    // Held before the check, since ASSERT_EQ returns from the function when the write fails and
    // the holder must go out of scope on that path too.
    qztPtr<qzcScene> held(file);
    // A failed write is a fatal failure for this function alone: WriteSaveGameFolder goes on to
    // its next file unless its caller looks for the failure.
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK) << path;
}

} // namespace

// Writes the same files for every kind of run. The three files that steer a run, "mode.txt",
// "load.txt" and "whole.txt", are left to the test, and the scripts read them or test for them
// when they start. The sound, picture and token of the whole game are therefore there in a plain
// run too, just not used.
void WriteSaveGameFolder(const TempDir& game)
{
    // The scripts name their files without a folder, as in "room.qz" or "hud.tga", so each file
    // must be written to the folder of its kind. Folders that already exist are no error to
    // create_directories.
    for (const char* folder : {"EXTDatasScript", "EXTDataLevel", "EXTDataSkin", "EXTDataAnimation", "EXTDatasTexture",
                               "EXTDatasSounds"})
        std::filesystem::create_directories(game.File(folder));
    // The whole game's picture, tone and line: an opaque red square, a
    // second of a 440 Hz tone, two minutes of a 220 Hz one (the line still
    // speaks at the last frame however slowly a loaded machine draws them).
    game.Write("EXTDatasTexture/hud.tga", TgaPicture(8, 8, 0, 0, 255, 255));
    // The first entry spells out its tuple type because the element type of the list is deduced
    // from it; the second can then be a plain brace list.
    for (const auto& [file, frequency, seconds] :
         {std::tuple<const char*, double, int>{"tone.wav", 440.0, 1}, {"line.wav", 220.0, 120}}) {
        // One sample for each 1/22050 of a second: 22050 samples for the tone and 2646000 for the
        // line, which is about 5.3 MB at 16 bits.
        std::vector<int16_t> samples(size_t(22050 * seconds));
        // Sample i is the sine at i / 22050 seconds. The peak of 8000 stays well inside the 32767
        // of an int16_t, so the cast cannot overflow. The tone holds exactly 440 periods in its
        // one second, so the sample after the last would be 0 again like the first, and the loop
        // joins without a jump.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(8000.0 * std::sin(2.0 * 3.14159265358979 * frequency * double(i) / 22050.0));
        // The rate must be the one the samples were computed with. At 44100 the same data would
        // sound at 880 Hz and last half a second.
        WAV_SPEC wave;
        wave.rate = 22050;
        wave.data = Samples16(samples);
        game.Write(std::string("EXTDatasSounds/") + file, MakeWav(wave));
    }
    // Main.logo lies at the top of the game folder, outside the script folder, because it is the
    // script that names that folder with _SetScriptDirectory.
    game.Write("Main.logo", kMain);
    // In mode "data" the yard saves at k = 10 after setting endAt to 40 and justSaved to true, so
    // the file carries both. The saving run then clears justSaved, while the loaded run finds it
    // set, prints its fields and sets resumed, which keeps the save at k = 10 from running again.
    // Mode "post" ends at 41 because its fields are printed a frame later. The whole game saves at
    // 30 in mode "data" and ends at 60, hence pictures at 58, 59 and 60: moving saveAt means
    // moving those too.
    game.Write("EXTDatasScript/Yard.logo", kYard);
    // Everything that moves in the room follows from turns: at turns = 10 the eye node is at y =
    // -50 and height 200, and the free camera's x is 30. The "post" and "eye" it names are nodes
    // of the room scene built below.
    game.Write("EXTDatasScript/room.logo", kRoom);
    // The walker's steps also carry the badge, which the yard links to its "hand" node.
    game.Write("EXTDatasScript/walker.logo", Character("walker", 2));
    // Step 0 leaves _SetPosition out, so the guard is moved by the turning post it hangs under and
    // not by its own script.
    game.Write("EXTDatasScript/guard.logo", Character("guard", 0));
    game.Write("EXTDatasScript/crate.logo", Object("crate", true));
    game.Write("EXTDatasScript/badge.logo", Object("badge", false));
    // The two pieces form one script: the frame count is set up first, then the panels if
    // "whole.txt" is there.
    game.Write("EXTDatasScript/menu.logo", Counter("menu") + kHudWhole);
    game.Write("EXTDatasScript/talk.logo", Counter("talk") + kTalkWhole);
    // The token is the third object the yard creates, after the crate and the badge, and the
    // interface fetches it with _GetObjectAt 2. It must keep that place, and be created before the
    // interface, whose script asks for it.
    game.Write("EXTDatasScript/token.logo", Object("token", false));
    // Main.logo switches to this scene when a load leaves no yard behind or a loaded game is still
    // running at tick 60. Its first frame quits, so such a run ends instead of waiting for the
    // test's time limit.
    game.Write("EXTDatasScript/bye.logo", "~ Ends a run whose save did not load. ~\nto frame [ _Quit ]\n_SetOnFrame @frame\n");

    // The room: a floor with a post 100 to its side, and a camera.
    qzcScene* room = NewNodeScene({{"floor", nullptr, 0.0f, 0.0f, 0.0f}, {"post", "floor", 100.0f, 0.0f, 0.0f}});
    auto* eye = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    // The room's script makes this node the active camera and moves it each frame by this name, so
    // the two must agree.
    eye->SetName("eye");
    eye->SetClipNear(7.0f);
    // The camera must hang under the room before the save below, or it would not be in the written
    // file.
    eye->Link(room);
    SaveEngineScene(room, game.File("EXTDataLevel/room.qz"));
    // Both characters load this one skin, and their scripts print the place of its "hand" node,
    // the one the badge hangs from.
    SaveEngineScene(NewNodeScene(kSkinNodes), game.File("EXTDataSkin/skin.qzs"));
    TEST_ANIMATION walk;
    // The animation is built for the skin's own node names, so that its tracks find the nodes they
    // move.
    walk.nodes = SkinNodeNames();
    walk.frames = 20.0f;
    SaveEngineScene(NewAnimation(walk), game.File("EXTDataAnimation/walk.qzs"));
}

// Keeps the order of the entries, so the results of two runs can be compared item by item. The
// prefix is plain text and not a word: "trace 1" also takes "trace 10 yard ...", while "trace 1 "
// with the space takes frame 1 alone. An empty prefix takes every entry.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& entries, const std::string& prefix)
{
    std::vector<std::string> lines;
    // rfind with position 0 can match at the start of the entry and nowhere else, so a long line
    // is not searched through.
    for (const std::string& entry : entries)
        if (entry.rfind(prefix, 0) == 0)
            lines.push_back(entry);
    return lines;
}
