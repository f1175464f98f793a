// The yard, a small game that saves itself midway (see save_game_folder.h).
#include "tests/runtime/scene/save_game_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The first script: constant frame time, no drawing, scripts from the
// script folder; a save named by "load.txt" is loaded and its scene made
// active, or the yard starts anew.
const char* const kMain = R"(~ The first script of the yard. ~
set mode _LoadString "mode.txt"
_SetConstantTime true
_SetScriptDirectory "EXTDatasScript"
_SetRenderer -1
_SetRuntime true false 320 240
if equal mode "key" [ _ZANTDebug true ]
if _IsFileExist "load.txt" [
  set saved _LoadData _LoadString "load.txt"
  _Print ["main: loaded " saved ", scene there " _IsSceneExist "Yard.logo"]
  _SetActiveScene "Yard.logo"
] [
  _CreateScene "Yard.logo" "Yard.logo"
]
)";

// The scene. Its frame: the fields right after a save was written or
// loaded, the trace, the save at its frame, the frame count. Members print
// their own fields and trace through two named events, in the same step.
const char* const kYard = R"(~ The yard: a level, two skinned characters (one hung under a level node),
  two objects (one hung under a character's hand). ~
set mode _LoadString "mode.txt"
set saveAt 10
set k 0
set justSaved false
set resumed false
set savedAt -1
set fieldsEvent _CreateEventNamed "fields"
set traceEvent _CreateEventNamed "trace"
_CreateLevel "room.logo"
set walker _CreatePlayer "walker.logo" "walker.logo" false
set guard _CreatePlayer "guard.logo" "guard.logo" false
_LinkCharacterToLevelNode guard "post"
set crate _CreateObject "crate.logo"
set badge _CreateObject "badge.logo"
_LinkObjectToCharacterNode badge walker "hand"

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
  _Event fieldsEvent k
]
to trace [
  _Print ["trace " k " yard walker" place _GetPlayerPosition walker " guard" place _GetPlayerPosition guard
          " crate" place _GetObjectPosition crate " badge" place _GetObjectPosition badge " camera" camera 0]
  _Event traceEvent k
]
to save [
  cases equal mode "data" [
          fields
          set justSaved true
          _Print ["yard: saved " _SaveData "game.sav" processid]
          set justSaved false
        ]
        equal mode "post" [
          set justSaved true
          _PostSaveData "game.sav" processid
          _Print "yard: save posted"
        ]
        equal mode "broken" [
          _LinkCharacterToCharacterNode guard walker "hand"
          _PostSaveData "game.sav" processid
          _Print "yard: broken save posted"
        ]
  end
]
to frame [
  if justSaved [ set justSaved false set resumed true fields ]
  trace
  if (k = saveAt ) & (not resumed ) [ save ]
  if equal mode "key" [
    if k = saveAt [ _Print "yard: press F8" ]
    if (savedAt < 0 ) & (_IsFileExist "Save0.sav" ) [ set savedAt k _Print ["yard: saved by F8 at " k] ]
  ]
  if (k = saveAt + 30 ) & (not equal mode "key" ) [ _Print "yard: done" _Quit ]
  if (savedAt >= 0 ) & (k = savedAt + 30 ) [ _Print "yard: done" _Quit ]
  set k k + 1
]
_SetOnFrame @frame
_Print "yard: ready"
)";

// The level: its file, its camera, the floor turning each frame (the post
// and the guard hung under it go round), the camera drawn back.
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
]
_AttachToEvent _CreateEventNamed "fields" processid @fields
_AttachToEvent _CreateEventNamed "trace" processid @trace
_SetOnFrame @frame
)";

// A character: its skin, a looping walk, and for the walker a step along x
// each frame.
std::string Character(const char* name, int step)
{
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
           "_AttachToEvent _CreateEventNamed \"fields\" processid @fields\n"
           "_AttachToEvent _CreateEventNamed \"trace\" processid @trace\n"
           "_SetOnFrame @frame\n";
}

// An object: for the crate a step along y each frame.
std::string Object(const char* name, bool moves)
{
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

void SaveEngineScene(qzcScene* file, const std::string& path)
{
    qztPtr<qzcScene> held(file);
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK) << path;
}

} // namespace

void WriteSaveGameFolder(const TempDir& game)
{
    for (const char* folder : {"EXTDatasScript", "EXTDataLevel", "EXTDataSkin", "EXTDataAnimation"})
        std::filesystem::create_directories(game.File(folder));
    game.Write("Main.logo", kMain);
    game.Write("EXTDatasScript/Yard.logo", kYard);
    game.Write("EXTDatasScript/room.logo", kRoom);
    game.Write("EXTDatasScript/walker.logo", Character("walker", 2));
    game.Write("EXTDatasScript/guard.logo", Character("guard", 0));
    game.Write("EXTDatasScript/crate.logo", Object("crate", true));
    game.Write("EXTDatasScript/badge.logo", Object("badge", false));

    // The room: a floor with a post 100 to its side, and a camera.
    qzcScene* room = NewNodeScene({{"floor", nullptr, 0.0f, 0.0f, 0.0f}, {"post", "floor", 100.0f, 0.0f, 0.0f}});
    auto* eye = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    eye->SetName("eye");
    eye->SetClipNear(7.0f);
    eye->Link(room);
    SaveEngineScene(room, game.File("EXTDataLevel/room.qz"));
    SaveEngineScene(NewNodeScene(kSkinNodes), game.File("EXTDataSkin/skin.qzs"));
    TEST_ANIMATION walk;
    walk.nodes = SkinNodeNames();
    walk.frames = 20.0f;
    SaveEngineScene(NewAnimation(walk), game.File("EXTDataAnimation/walk.qzs"));
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& entries, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (const std::string& entry : entries)
        if (entry.rfind(prefix, 0) == 0)
            lines.push_back(entry);
    return lines;
}
