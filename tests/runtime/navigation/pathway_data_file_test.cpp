// Pathway files on disk under the data root's "/EXTDataLevel/" folder, as
// the level's `_SavePathway` and `_LoadPathway` name them: a round trip of
// a locked network (into a subfolder too), a save into a folder that does
// not exist failing, names outside the data folder refused, and a damaged
// file refused in one line naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/navigation/pathway.h"
#include "runtime/script/objects/native_object.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"

namespace {

class PathwayDataFileTest : public GameEngineTest {
protected:
    PATHWAY& Make(FIRST_REFERENCE_DATA& root)
    {
        root.value.SetObject(PATHWAY::Create({0, 0, 0}, {0, 0, -981}, 100.0f, 20.0f, 0.0f));
        return *static_cast<PATHWAY*>(root.value.GetObject());
    }
    std::string Bytes(const std::string& name) const
    {
        std::ifstream in(Root().File("EXTDataLevel/" + name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

} // namespace

TEST_F(PathwayDataFileTest, ALockedNetworkGoesToItsFileAndComesBack)
{
    std::filesystem::create_directories(Root().File("EXTDataLevel/maps"));
    FIRST_REFERENCE_DATA a, b;
    PATHWAY& from = Make(a);
    for (int i = 0; i < 4; ++i)
        from.AddWaypoint(qzsPoint3f(float(i) * 100.0f, 0.0f, 10.0f));
    from.AddEdge(0, 1), from.AddEdge(1, 2), from.AddEdge(2, 3), from.AddEdge(3, 0);
    from.PrecalcRoutes();
    for (const char* name : {"yard.pth", "maps/yard.pth"}) {
        ASSERT_TRUE(from.SaveFile(name, "_SavePathway")) << name;
        // "PION", the count, 4 waypoints, "EGDE", the count, 4 edges,
        // "HTAP" and 16 entries.
        EXPECT_EQ(Bytes(name).size(), 4u + 2 + 4 * 13 + 4 + 4 + 4 * 4 + 4 + 16 * 2) << name;
        PATHWAY& to = Make(b);
        ASSERT_TRUE(to.LoadFile(name, "_LoadPathway")) << name;
        ASSERT_TRUE(to.IsLocked());
        ASSERT_EQ(to.waypoints.size(), 4);
        EXPECT_EQ(to.waypoints[3].position, qzsPoint3f(300.0f, 0.0f, 10.0f));
        EXPECT_EQ(to.edges.size(), 4);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(to.table[k], from.table[k]) << k;
    }
    // A name outside the data folder touches no file.
    EXPECT_FALSE(from.SaveFile("../yard.pth", "_SavePathway"));
    EXPECT_FALSE(std::filesystem::exists(Root().File("yard.pth")));
}

TEST_F(PathwayDataFileTest, AFolderThatIsMissingFailsTheSave)
{
    FIRST_REFERENCE_DATA a;
    PATHWAY& net = Make(a);
    net.AddWaypoint({0, 0, 0});
    EXPECT_FALSE(net.SaveFile("nowhere/yard.pth", "_SavePathway"));
    EXPECT_FALSE(net.LoadFile("nowhere/yard.pth", "_LoadPathway"));
    EXPECT_EQ(net.waypoints.size(), 1);
}

TEST_F(PathwayDataFileTest, ADamagedFileIsRefusedInALineNamingIt)
{
    std::filesystem::create_directories(Root().File("EXTDataLevel"));
    // "PION" and a count of 3 waypoints, then half of the first one.
    std::ofstream(Root().File("EXTDataLevel/cut.pth"), std::ios::binary).write("PION\x03\x00\x00\x00\x80\x3f", 10);
    FIRST_REFERENCE_DATA a;
    PATHWAY& net = Make(a);
    net.AddWaypoint({0, 0, 0});
    EXPECT_FALSE(net.LoadFile("cut.pth", "_LoadPathway"));
    EXPECT_EQ(net.waypoints.size(), 1);
    const std::string line = "Pathway file refused: " + Root().File("EXTDataLevel/cut.pth") + " (a waypoint is cut short)";
    EXPECT_NE(RawOutput().find(line), std::string::npos) << RawOutput();
}
