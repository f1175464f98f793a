// Pathway files: round trips with and without the next-hop table (locked
// again on load), the empty network, a count above 32,767, a byte fixture
// written by hand, a table of malformed files each refused, from memory
// and from a file on disk, with the network unchanged, and names leaving the data folder refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/base/files/io_file.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "tests/runtime/navigation/pathway_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Little-endian bytes written by hand.
class BYTES {
public:
    // Copies exactly four characters and no terminator, so the argument must hold at least four.
    // Like the other writers it returns the object itself, which lets a whole file be written as
    // one chain.
    BYTES& Tag(const char* four)
    {
        bytes.insert(bytes.end(), four, four + 4);
        return *this;
    }
    BYTES& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    // Low byte first: 40000 is 0x9C40 and goes out as 40 9C. U32 builds on this with the low half
    // first, so the bytes are the same whatever the order of the machine.
    BYTES& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    BYTES& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    BYTES& F32(float f)
    {
        uint32_t v;
        // The bit pattern is copied, not the value converted; going on through U32 keeps the byte
        // order fixed for floats too.
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    BYTES& Waypoint(float x, float y, float z, uint8_t keep) { return F32(x).F32(y).F32(z).U8(keep); }
    // Works on a copy, so one fixture can be cut in several ways. The drop must not exceed the
    // size, or the unsigned subtraction wraps round to a huge length.
    BYTES Cut(size_t drop) const
    {
        BYTES out = *this;
        out.bytes.resize(bytes.size() - drop);
        return out;
    }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Written(const PATHWAY& net)
{
    IO_MEM out;
    EXPECT_TRUE(net.Write(out));
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

bool Read(PATHWAY& net, const std::vector<uint8_t>& bytes)
{
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    return net.Load(in, nullptr) != nullptr;
}

// The bytes as a file on disk: a file's block read copies what is left
// and succeeds, so the reader must see the short read itself.
bool ReadFromFile(PATHWAY& net, const std::vector<uint8_t>& bytes)
{
    // Declared before the stream, so the stream is destroyed first and the folder outlives it.
    TempDir folder;
    folder.Write("net.bin", std::string(bytes.begin(), bytes.end()));
    IO_FILE in(folder.File("net.bin").c_str(), false);
    // A file that fails to open also gives false, so a caller expecting a refusal has to check the
    // printed message as well.
    return in.IsOpen() && net.Load(in, nullptr) != nullptr;
}

std::vector<uint16_t> TableOf(const PATHWAY& net)
{
    const size_t n = size_t(net.waypoints.size());
    // The table is n * n entries in one block, null while the network is unlocked. An empty
    // network gives an empty list either way, so the lock needs its own check through IsLocked.
    return net.table ? std::vector<uint16_t>(net.table, net.table + n * n) : std::vector<uint16_t>{};
}

class PathwayFileTest : public PathwayTest {
protected:
    // Three waypoints, keep marks 1, 0, 1, a one-way triangle and a
    // back edge.
    size_t Sample()
    {
        const size_t slot = NewPathway();
        Build(Net(slot), {{0, 0, 0}, {100, 0, 5}, {100.0f, 100.0f, -7.5f}}, {{0, 1}, {1, 2}, {2, 0}, {1, 0}});
        Net(slot).waypoints[0].keep = 1;
        Net(slot).waypoints[2].keep = 1;
        return slot;
    }
};

} // namespace

TEST_F(PathwayFileTest, ARoundTripWithoutTheTableLoadsUnlocked)
{
    const size_t from = Sample(), to = NewPathway();
    Net(to).selection = 2;
    ASSERT_TRUE(Read(Net(to), Written(Net(from))));
    const PATHWAY& net = Net(to);
    EXPECT_FALSE(net.IsLocked());
    EXPECT_EQ(net.selection, 2);  // the selection stays
    ASSERT_EQ(net.waypoints.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(net.waypoints[i].position, Net(from).waypoints[i].position);
        EXPECT_EQ(net.waypoints[i].keep, Net(from).waypoints[i].keep);
        EXPECT_EQ(List(net.waypoints[i].successors), List(Net(from).waypoints[i].successors));
        EXPECT_EQ(List(net.waypoints[i].predecessors), List(Net(from).waypoints[i].predecessors));
    }
    EXPECT_EQ(Edges(net), Edges(Net(from)));
}

TEST_F(PathwayFileTest, ALockedPathwayWritesItsTableAndLoadsLockedAgain)
{
    const size_t from = Sample(), to = NewPathway();
    // For the sample this is 69 bytes: 6 for tag and count, 3 * 13 for the waypoints, 8 for the
    // edge tag and count, 4 * 4 for the edges.
    const size_t unlockedSize = Written(Net(from)).size();
    Net(from).PrecalcRoutes();
    const std::vector<uint8_t> bytes = Written(Net(from));
    // The table section adds its tag and nine entries of two bytes, 22 in all, which takes the
    // sample from 69 bytes to 91.
    EXPECT_EQ(bytes.size(), unlockedSize + 4 + 3 * 3 * 2);
    EXPECT_EQ(std::string(bytes.begin() + int(unlockedSize), bytes.begin() + int(unlockedSize) + 4), "HTAP");
    ASSERT_TRUE(Read(Net(to), bytes));
    EXPECT_TRUE(Net(to).IsLocked());
    EXPECT_EQ(TableOf(Net(to)), TableOf(Net(from)));
    // After the unlock the table is left out.
    Net(from).Unlock();
    EXPECT_EQ(Written(Net(from)).size(), unlockedSize);
    // The target is still locked from the load above, so this also shows that a file without a
    // table takes an existing lock away.
    ASSERT_TRUE(Read(Net(to), Written(Net(from))));
    EXPECT_FALSE(Net(to).IsLocked());
}

TEST_F(PathwayFileTest, TheEmptyNetworkAndACountAbove32767)
{
    // The target starts with three waypoints and four edges, so the zero counts below show that a
    // load replaces the old network and does not add to it.
    const size_t empty = NewPathway(), to = Sample();
    const std::vector<uint8_t> bytes = Written(Net(empty));
    EXPECT_EQ(bytes, BYTES().Tag("PION").U16(0).Tag("EGDE").U32(0).bytes);
    ASSERT_TRUE(Read(Net(to), bytes));
    EXPECT_EQ(Net(to).waypoints.size(), 0);
    EXPECT_EQ(Net(to).edges.size(), 0);
    EXPECT_FALSE(Net(to).IsLocked());
    // An empty locked network keeps its lock through a file.
    Net(empty).PrecalcRoutes();
    // The load before left the target unlocked, so the lock seen here can come only from the file,
    // whose table has no entries.
    ASSERT_TRUE(Read(Net(to), Written(Net(empty))));
    EXPECT_TRUE(Net(to).IsLocked());
    // A count read as a negative number loads no waypoints: what follows
    // the count is read as the edge section.
    const size_t other = Sample();
    // As signed 16-bit numbers these are -32768, -25536 and -1: both ends of the negative range
    // and a value between. No waypoint bytes follow the count, so reading it as unsigned would run
    // into the edge tag.
    for (uint16_t count : {uint16_t(32768), uint16_t(40000), uint16_t(65535)}) {
        ASSERT_TRUE(Read(Net(other), BYTES().Tag("PION").U16(count).Tag("EGDE").U32(0).bytes));
        EXPECT_EQ(Net(other).waypoints.size(), 0);
        EXPECT_EQ(Net(other).edges.size(), 0);
    }
}

TEST_F(PathwayFileTest, AFileWrittenByHand)
{
    // Fills the diagonal of the table, where a waypoint would route to itself.
    const uint16_t X = 0xFFFF;
    // Table rows are the start and columns the goal, each entry the next waypoint on the way. With
    // the edges 0 -> 1 -> 2 -> 0, row 0 is X, 1, 1: going from 0 to 2 passes through 1 first.
    const BYTES file = BYTES()
                           .Tag("PION")
                           .U16(3)
                           .Waypoint(1.5f, -2.0f, 3.25f, 1)
                           .Waypoint(100.0f, 0.0f, 0.0f, 0)
                           .Waypoint(-50.0f, 25.0f, 10.0f, 2)  // only 1 is a keep mark
                           .Tag("EGDE")
                           .U32(5)
                           .U16(0).U16(1)
                           .U16(1).U16(1)  // a self edge
                           .U16(1).U16(2)
                           .U16(0).U16(1)  // a duplicate
                           .U16(2).U16(0)
                           .Tag("HTAP")
                           .U16(X).U16(1).U16(1)
                           .U16(2).U16(X).U16(2)
                           .U16(0).U16(0).U16(X);
    const size_t slot = NewPathway();
    ASSERT_TRUE(Read(Net(slot), file.bytes));
    const PATHWAY& net = Net(slot);
    ASSERT_EQ(net.waypoints.size(), 3);
    EXPECT_EQ(net.waypoints[0].position, qzsPoint3f(1.5f, -2.0f, 3.25f));
    EXPECT_EQ(net.waypoints[2].position, qzsPoint3f(-50.0f, 25.0f, 10.0f));
    EXPECT_EQ(net.waypoints[0].keep, 1);
    EXPECT_EQ(net.waypoints[1].keep, 0);
    EXPECT_EQ(net.waypoints[2].keep, 0);
    // Five edges are read and three stay: the self edge 1 -> 1 and the second 0 -> 1 are dropped,
    // the rest keep their order.
    EXPECT_EQ(Edges(net), (EDGE_LIST{{0, 1}, {1, 2}, {2, 0}}));
    EXPECT_EQ(List(net.waypoints[0].predecessors), std::vector<int>{2});
    ASSERT_TRUE(net.IsLocked());
    EXPECT_EQ(TableOf(net), (std::vector<uint16_t>{X, 1, 1, 2, X, 2, 0, 0, X}));
    // Written back: the marks as 0 or 1, the edges as kept.
    const BYTES back = BYTES()
                           .Tag("PION")
                           .U16(3)
                           .Waypoint(1.5f, -2.0f, 3.25f, 1)
                           .Waypoint(100.0f, 0.0f, 0.0f, 0)
                           .Waypoint(-50.0f, 25.0f, 10.0f, 0)
                           .Tag("EGDE")
                           .U32(3)
                           .U16(0).U16(1)
                           .U16(1).U16(2)
                           .U16(2).U16(0)
                           .Tag("HTAP")
                           .U16(X).U16(1).U16(1)
                           .U16(2).U16(X).U16(2)
                           .U16(0).U16(0).U16(X);
    EXPECT_EQ(Written(net), back.bytes);
    // A file that ends after its edges, or with another tag, has no table.
    ASSERT_TRUE(Read(Net(slot), file.Cut(4 + 18).bytes));
    EXPECT_FALSE(Net(slot).IsLocked());
    ASSERT_TRUE(Read(Net(slot), file.Cut(18).Cut(4).Tag("HTAQ").bytes));
    EXPECT_FALSE(Net(slot).IsLocked());
}

TEST_F(PathwayFileTest, MalformedFilesAreRefusedAndTheNetworkStays)
{
    // Has to stay a constant with a constant initialiser, since the lambda in the table of cases
    // uses it without capturing it.
    const uint16_t X = 0xFFFF;
    const BYTES head = BYTES().Tag("PION").U16(2).Waypoint(0, 0, 0, 0).Waypoint(10, 0, 0, 1);
    // The writers change the object they are called on, so each variation starts from a copy of
    // the shared part. For these two edges a valid table would be X, 1, 0, X; the bad tables below
    // each depart from it in one place.
    const BYTES edges = BYTES(head).Tag("EGDE").U32(2).U16(0).U16(1).U16(1).U16(0);
    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const CASE cases[] = {
        {"empty", {}},
        {"tag only", BYTES().Tag("PION").bytes},
        {"half a count", BYTES().Tag("PION").U8(2).bytes},
        {"a waypoint cut short", head.Cut(1).bytes},
        {"no edge section", head.bytes},
        {"an edge count cut short", BYTES(head).Tag("EGDE").U16(1).bytes},
        {"an edge cut short", BYTES(head).Tag("EGDE").U32(1).U16(0).U8(1).bytes},
        {"more edges claimed than held", BYTES(head).Tag("EGDE").U32(0xFFFFFFFFu).U16(0).U16(1).bytes},
        {"an edge from no waypoint", BYTES(head).Tag("EGDE").U32(1).U16(2).U16(0).bytes},
        {"an edge to 0xFFFF", BYTES(head).Tag("EGDE").U32(1).U16(0).U16(X).bytes},
        {"a table cut short", BYTES(edges).Tag("HTAP").U16(X).U16(1).U16(0).bytes},
        {"a table entry naming no waypoint", BYTES(edges).Tag("HTAP").U16(X).U16(1).U16(2).U16(X).bytes},
        {"a table entry tentative", BYTES(edges).Tag("HTAP").U16(X).U16(0xFFFD).U16(0).U16(X).bytes},
        // 32,767 waypoints claim a 2 GB table the file does not hold.
        {"a huge table claimed", [] {
             // 32767 is the largest count that stays positive in 16 signed bits. Its table would
             // take 32767 * 32767 * 2 = 2,147,352,578 bytes, while the whole file has about
             // 426,000.
             BYTES big = BYTES().Tag("PION").U16(32767);
             for (int i = 0; i < 32767; ++i)
                 big.Waypoint(float(i), 0, 0, 0);
             return big.Tag("EGDE").U32(0).Tag("HTAP").U16(X).U16(1).bytes;
         }()},
    };
    const size_t slot = NewPathway();
    // Differs from the networks in the cases in its count, positions and edges, and is locked with
    // a selection, so a load that stopped halfway would show.
    Build(Net(slot), {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0, 1}, {1, 2}});
    Net(slot).PrecalcRoutes();
    Net(slot).selection = 1;
    const std::vector<uint8_t> before = Written(Net(slot));
    const std::vector<uint16_t> table = TableOf(Net(slot));
    for (const CASE& c : cases) {
        std::string printed = OutputOf([&] { EXPECT_FALSE(Read(Net(slot), c.bytes)) << c.what; });
        EXPECT_NE(printed.find("Pathway file refused: "), std::string::npos) << c.what;
        if (!c.bytes.empty()) {
            // The output is captured afresh, so the message checked next must come from the load
            // from disk and not from the one in memory.
            printed = OutputOf([&] { EXPECT_FALSE(ReadFromFile(Net(slot), c.bytes)) << c.what << " (file)"; });
            EXPECT_NE(printed.find("Pathway file refused: "), std::string::npos) << c.what << " (file)";
        }
        // These bytes cover positions, keep marks, edges and table. The selection and the link
        // lists are not part of the file, so they are checked on their own below.
        EXPECT_EQ(Written(Net(slot)), before) << c.what;
        EXPECT_EQ(TableOf(Net(slot)), table) << c.what;
        EXPECT_TRUE(Net(slot).IsLocked()) << c.what;
        EXPECT_EQ(Net(slot).selection, 1) << c.what;
        EXPECT_EQ(List(Net(slot).waypoints[1].successors), std::vector<int>{2}) << c.what;
    }
}

TEST_F(PathwayFileTest, NamesLeavingTheDataFolderAreRefused)
{
    const size_t slot = Sample();
    const std::vector<uint8_t> before = Written(Net(slot));
    // A step to the parent, an absolute path, a path that enters a folder and then climbs out past
    // it, a drive prefix, and no name at all.
    for (const char* name : {"../outside.pth", "/etc/passwd", "a/../../b", "C:level.pth", ""}) {
        // Both calls share one capture; the label passed as second argument opens each message and
        // tells the two refusals apart.
        std::string printed = OutputOf([&] {
            EXPECT_FALSE(Net(slot).SaveFile(name, "_SavePathway"));
            EXPECT_FALSE(Net(slot).LoadFile(name, "_LoadPathway"));
        });
        EXPECT_NE(printed.find(std::string("_SavePathway : name refused (outside the data folder) : ") + name),
                  std::string::npos)
            << name;
        EXPECT_NE(printed.find(std::string("_LoadPathway : name refused (outside the data folder) : ") + name),
                  std::string::npos)
            << name;
    }
    // A file that does not open leaves the network as it was.
    EXPECT_FALSE(Net(slot).LoadFile("no such pathway.pth", "_LoadPathway"));
    EXPECT_EQ(Written(Net(slot)), before);
}
