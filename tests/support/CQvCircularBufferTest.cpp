/*
 * Checks from outside that the byte buffer keeps the newest bytes in order when it overflows,
 * wraps round its end or is resized. Sequence makes bytes whose values give away their position,
 * Write and ReadAll move whole vectors through the buffer, and the tests compare what comes back
 * with the sequence that should have survived. The overflow tests install a plain function as
 * handler; it reaches its buffer and leaves its results through globals, so those must be set or
 * cleared before the writes start.
 */
#include "support/CQvCircularBuffer.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

// Bytes first, first+1, ... (wrapping at 256), so order and identity show.
Bytes Sequence(int first, int count)
{
    Bytes bytes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(first + i);
    return bytes;
}

void Write(CQvCircularBuffer& buffer, const Bytes& bytes)
{
    buffer.Write(bytes.data(), static_cast<int>(bytes.size()));
}

Bytes ReadAll(CQvCircularBuffer& buffer, bool peek = false)
{
    // Sized from GetCount before the read, then cut to what Read reports. If the two ever
    // disagree, the result gets shorter and the comparison fails, where leftover zero bytes might
    // be mistaken for data.
    Bytes bytes(static_cast<std::size_t>(buffer.GetCount()));
    const int read = buffer.Read(static_cast<int>(bytes.size()), bytes.data(), peek);
    bytes.resize(static_cast<std::size_t>(read));
    return bytes;
}

Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CircularBufferTest, StartsEmptyWith8192Bytes)
{
    CQvCircularBuffer buffer;
    EXPECT_EQ(buffer.GetCapacity(), 8192);
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_EQ(buffer.Read(0, nullptr, false), 0);
    // What it holds, seen from outside: of 9000 bytes written, the last 8192.
    Bytes written(9000);
    // The i / 256 term keeps the pattern from repeating every 256 bytes: index 0 gives 0 but index
    // 256 gives 1. Without it, a result shifted by 256 would still compare equal.
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<unsigned char>(i * 7 + i / 256);
    buffer.Write(written.data(), static_cast<int>(written.size()));
    Bytes read(9000);
    ASSERT_EQ(buffer.Read(9000, read.data(), false), 8192);
    read.resize(8192);
    EXPECT_EQ(read, Bytes(written.end() - 8192, written.end()));
}

// Writes into a 128-byte buffer and the bytes a full read returns afterwards.
struct WriteCase
{
    const char* what;
    std::vector<Bytes> writes;
    Bytes expected;
};

class CircularBufferWrites : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P(CircularBufferWrites, KeepTheNewestBytesInOrder)
{
    CQvCircularBuffer buffer;
    buffer.Resize(128);
    for (const Bytes& bytes : GetParam().writes)
        Write(buffer, bytes);
    // Must come before ReadAll, which consumes the bytes; the last check relies on that by
    // expecting zero.
    EXPECT_EQ(buffer.GetCount(), static_cast<int>(GetParam().expected.size()));
    EXPECT_EQ(ReadAll(buffer), GetParam().expected);
    EXPECT_EQ(buffer.GetCount(), 0);
}

// Expected values follow from the last 128 bytes written. In "wraps twice" the second write pushes
// out 52 bytes (90 + 90 - 128) and the third 90, so 142..269 remain. The cases are named by index
// because test names may not contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, CircularBufferWrites,
    ::testing::Values(
        WriteCase{"fits", {Sequence(0, 100)}, Sequence(0, 100)},
        WriteCase{"fills exactly", {Sequence(0, 100), Sequence(100, 28)}, Sequence(0, 128)},
        // 100 held + 60 new: the oldest 32 go, 68 survivors then the new 60.
        WriteCase{"drops the oldest",
                  {Sequence(0, 100), Sequence(200, 60)},
                  Join(Sequence(32, 68), Sequence(200, 60))},
        WriteCase{"larger than the capacity", {Sequence(7, 50), Sequence(0, 300)}, Sequence(300 - 128, 128)},
        WriteCase{
            "wraps twice", {Sequence(0, 90), Sequence(90, 90), Sequence(180, 90)}, Sequence(270 - 128, 128)},
        WriteCase{"empty and negative writes", {Bytes{}, Sequence(1, 3)}, Sequence(1, 3)}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(CircularBufferTest, NullOrNonPositiveWritesChangeNothing)
{
    CQvCircularBuffer buffer;
    Write(buffer, Sequence(0, 4));
    buffer.Write(nullptr, 10);
    buffer.Write("abc", 0);
    buffer.Write("abc", -5);
    EXPECT_EQ(ReadAll(buffer), Sequence(0, 4));
}

TEST(CircularBufferTest, PeekLeavesTheBytesInPlace)
{
    CQvCircularBuffer buffer;
    Write(buffer, Sequence(10, 20));
    Bytes first(8), second(8);
    EXPECT_EQ(buffer.Read(8, first.data(), true), 8);
    EXPECT_EQ(buffer.Read(8, second.data(), true), 8);
    EXPECT_EQ(first, Sequence(10, 8));
    EXPECT_EQ(second, first);
    EXPECT_EQ(buffer.GetCount(), 20);
}

TEST(CircularBufferTest, ReadWithoutDestinationSkips)
{
    CQvCircularBuffer buffer;
    Write(buffer, Sequence(0, 25));
    // A null destination drops the bytes and returns 0, since nothing was copied: 25 held minus 10
    // leaves 15.
    EXPECT_EQ(buffer.Read(10, nullptr, false), 0);
    EXPECT_EQ(buffer.GetCount(), 15);
    // A length of zero with no destination asks how much is held and removes nothing, so the next
    // read still finds 15 bytes.
    EXPECT_EQ(buffer.Read(0, nullptr, false), 15);
    EXPECT_EQ(ReadAll(buffer), Sequence(10, 15));

    Write(buffer, Sequence(0, 4));
    EXPECT_EQ(buffer.Read(10, nullptr, false), 0);
    EXPECT_EQ(buffer.GetCount(), 0);
}

TEST(CircularBufferTest, ReadLongerThanHeldReturnsWhatIsThere)
{
    CQvCircularBuffer buffer;
    Write(buffer, Sequence(0, 5));
    // The filler 0xEE does not occur in 0..4, so an untouched out[5] shows that Read stopped after
    // the five bytes it had.
    Bytes out(50, 0xEE);
    EXPECT_EQ(buffer.Read(50, out.data(), false), 5);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), Sequence(0, 5));
    EXPECT_EQ(out[5], 0xEE);
}

TEST(CircularBufferTest, ReadAcrossTheEndKeepsOrder)
{
    CQvCircularBuffer buffer;
    buffer.Resize(16);
    Write(buffer, Sequence(0, 12));
    Bytes skip(10);
    // Moves the read position to 10 with bytes 10 and 11 still held, so the next ten have to be
    // split round the end of the 16-byte store.
    buffer.Read(10, skip.data(), false);
    Write(buffer, Sequence(12, 10)); // 4 before the end, 6 after the start
    Bytes out(12);
    EXPECT_EQ(buffer.Read(12, out.data(), true), 12);
    EXPECT_EQ(out, Sequence(10, 12));
    EXPECT_EQ(ReadAll(buffer), Sequence(10, 12));
}

TEST(CircularBufferTest, EmptyBufferResizedActsAsNew)
{
    CQvCircularBuffer buffer;
    buffer.Resize(128);
    EXPECT_EQ(buffer.GetCapacity(), 128);
    EXPECT_EQ(buffer.GetCount(), 0);
    Write(buffer, Sequence(0, 200));
    EXPECT_EQ(buffer.GetCount(), 128);
    EXPECT_EQ(ReadAll(buffer), Sequence(72, 128));
}

TEST(CircularBufferTest, ShrinkingKeepsTheNewestBytes)
{
    CQvCircularBuffer buffer;
    buffer.Resize(64);
    Write(buffer, Sequence(0, 50));
    buffer.Read(30, nullptr, false);
    Write(buffer, Sequence(50, 40)); // wrapped: 60 held, 30..89
    // The newest 16 of 30..89 begin at 90 - 16 = 74. The held bytes are in two pieces at this
    // point, so shrinking has to pick them by age and not by their place in memory.
    buffer.Resize(16);
    EXPECT_EQ(buffer.GetCapacity(), 16);
    EXPECT_EQ(buffer.GetCount(), 16);
    Bytes first(1);
    buffer.Read(1, first.data(), true);
    EXPECT_EQ(first[0], 74);
    EXPECT_EQ(ReadAll(buffer), Sequence(74, 16));
    // Overflows the shrunken buffer to show its positions fit the new size: of 1..20 the last 16
    // are 5..20.
    Write(buffer, Sequence(1, 20));
    EXPECT_EQ(ReadAll(buffer), Sequence(5, 16));
}

TEST(CircularBufferTest, GrowingKeepsEverything)
{
    CQvCircularBuffer buffer;
    buffer.Resize(8);
    Write(buffer, Sequence(0, 6));
    buffer.Read(4, nullptr, false);
    Write(buffer, Sequence(6, 6)); // full and wrapped: 4..11
    buffer.Resize(32);
    Write(buffer, Sequence(12, 4));
    EXPECT_EQ(ReadAll(buffer), Sequence(4, 12));
}

// The overflow handler has no context argument, so the test hands it one here.
CQvCircularBuffer* g_drained = nullptr;
Bytes g_drainedBytes;
std::vector<int> g_excesses;

void DrainExcess(int excess)
{
    g_excesses.push_back(excess);
    Bytes out(static_cast<std::size_t>(excess));
    // Reads from the buffer that is in the middle of reporting its overflow, so Read has to work
    // when called from the handler. Taking exactly the excess makes just enough room.
    out.resize(static_cast<std::size_t>(g_drained->Read(excess, out.data(), false)));
    g_drainedBytes.insert(g_drainedBytes.end(), out.begin(), out.end());
}

void OnlyCount(int excess)
{
    g_excesses.push_back(excess);
}

TEST(CircularBufferTest, HandlerThatMakesRoomLosesNothing)
{
    CQvCircularBuffer buffer;
    // DrainExcess dereferences this pointer, so it has to be set before a write can overflow.
    g_drained = &buffer;
    g_drainedBytes.clear();
    g_excesses.clear();
    buffer.Resize(128);
    buffer.SetOverflowHandler(&DrainExcess);
    Write(buffer, Sequence(0, 100));
    Write(buffer, Sequence(100, 60));
    EXPECT_EQ(g_excesses, std::vector<int>{32});
    EXPECT_EQ(Join(g_drainedBytes, ReadAll(buffer)), Sequence(0, 160));

    Write(buffer, Sequence(0, 100));
    // Shrinking calls the handler as well: 100 held against a new size of 60 gives an excess of
    // 40, and bytes 0..39 are drained.
    buffer.Resize(60);
    EXPECT_EQ(g_excesses, (std::vector<int>{32, 40}));
    EXPECT_EQ(ReadAll(buffer), Sequence(40, 60));
}

TEST(CircularBufferTest, HandlerThatLeavesTheBytesSeesThemDropped)
{
    CQvCircularBuffer buffer;
    g_excesses.clear();
    buffer.Resize(128);
    buffer.SetOverflowHandler(&OnlyCount);
    Write(buffer, Sequence(0, 100));
    Write(buffer, Sequence(100, 60));
    EXPECT_EQ(g_excesses, std::vector<int>{32});
    // The handler was told of 32 excess bytes and took none, so the buffer dropped the oldest 32
    // itself.
    EXPECT_EQ(ReadAll(buffer), Sequence(32, 128));

    // A null handler switches the reports off; the next write overflows by 72 and adds no record.
    buffer.SetOverflowHandler(nullptr);
    Write(buffer, Sequence(0, 200));
    EXPECT_EQ(g_excesses, std::vector<int>{32});
}

} // namespace
