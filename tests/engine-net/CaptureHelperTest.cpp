// The capture helper reading a capture file by hand (corvane-capture -r FILE
// > stream): every packet of every classic pcap variant comes out as libpcap
// itself reads that file, times, lengths and bytes, across its read buffer
// and with a record larger than it; a cut-off file ends as unreadable.
#include "NetFixture.h"

#include <pcap/pcap.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/wait.h>

namespace
{
struct Record
{
    long sec = 0;
    long usec = 0;
    std::uint32_t caplen = 0;
    std::uint32_t len = 0;
    Bytes data;
    bool operator==(const Record&) const = default;
};

struct Read
{
    std::vector<Record> records;
    bool failed = false; // libpcap stopped at an error, not at the end
};

Read ReadWithLibpcap(const std::string& path)
{
    Read read;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* pcap = pcap_open_offline(path.c_str(), error);
    if (!pcap)
    {
        read.failed = true;
        return read;
    }
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    int status = 0;
    while ((status = pcap_next_ex(pcap, &header, &data)) == 1)
        read.records.push_back({header->ts.tv_sec, header->ts.tv_usec, header->caplen, header->len,
                                Bytes(data, data + header->caplen)});
    read.failed = status != PCAP_ERROR_BREAK;
    pcap_close(pcap);
    return read;
}

Bytes Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Store(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t Get32(const Bytes& b, size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void Set32(Bytes& b, size_t at, std::uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

// Visits the 16-byte header of every record of a file written in this machine's byte order.
template <typename Visit> void EachRecord(const Bytes& file, Visit&& visit)
{
    for (size_t at = 24; at + 16 <= file.size(); at += 16 + Get32(file, at + 8))
        visit(at);
}

enum class Variant
{
    Native,
    Swapped,
    Nanoseconds,
    SwappedNanoseconds,
    SmallSnapLength,
    CutOff
};

struct VariantCase
{
    Variant variant;
    const char* name;
    int exitCode;
};

// The file as a writer of that variant would have written it.
Bytes Rewrite(Bytes file, Variant variant)
{
    const bool nano = variant == Variant::Nanoseconds || variant == Variant::SwappedNanoseconds;
    const bool swapped = variant == Variant::Swapped || variant == Variant::SwappedNanoseconds;
    if (nano)
    {
        Set32(file, 0, 0xa1b23c4d);
        EachRecord(file, [&](size_t at) { Set32(file, at + 4, Get32(file, at + 4) * 1000 + 999); });
    }
    if (variant == Variant::SmallSnapLength)
        Set32(file, 16, 96); // longer records are cut to it on reading
    if (variant == Variant::CutOff)
        file.resize(file.size() - 7);
    if (swapped)
    {
        std::vector<size_t> records;
        EachRecord(file, [&](size_t at) { records.push_back(at); });
        for (size_t at : {size_t{0}, size_t{8}, size_t{12}, size_t{16}, size_t{20}})
            Set32(file, at, __builtin_bswap32(Get32(file, at)));
        for (size_t at : {size_t{4}, size_t{6}})
            std::swap(file[at], file[at + 1]);
        for (size_t at : records)
        {
            for (size_t field = 0; field < 16; field += 4)
                Set32(file, at + field, __builtin_bswap32(Get32(file, at + field)));
        }
    }
    return file;
}

class CaptureHelperTest : public NetFixture, public ::testing::WithParamInterface<VariantCase>
{
protected:
    // Frames of many sizes, more than the helper reads at once, and one larger than that.
    void WriteFrames(const std::string& path)
    {
        PcapWriter out(path, DLT_EN10MB);
        for (int i = 0; i < 3000; ++i)
        {
            Bytes frame(static_cast<size_t>(60 + (i * 397) % 1455));
            for (size_t b = 0; b < frame.size(); ++b)
                frame[b] = static_cast<std::uint8_t>(i + b * 7);
            out.Write(frame);
            out.Advance(0.000731);
            if (i == 1500)
                out.Write(Bytes(200000, 0x5a));
        }
    }
};

const VariantCase kVariants[] = {
    {Variant::Native, "native", 0},
    {Variant::Swapped, "byte-swapped", 0},
    {Variant::Nanoseconds, "nanoseconds", 0},
    {Variant::SwappedNanoseconds, "byte-swapped nanoseconds", 0},
    {Variant::SmallSnapLength, "snap length below the records", 0},
    {Variant::CutOff, "cut off in its last record", 4},
};
} // namespace

TEST_P(CaptureHelperTest, FilePacketsComeOutAsLibpcapReadsThem)
{
    const VariantCase& variant = GetParam();
    const std::string written = Path("written.pcap");
    WriteFrames(written);
    const std::string file = Path("variant.pcap");
    Store(file, Rewrite(Load(written), variant.variant));
    const Read expected = ReadWithLibpcap(file);
    ASSERT_EQ(variant.exitCode != 0, expected.failed) << variant.name;
    ASSERT_GE(expected.records.size(), 3000u) << variant.name;

    const std::string stream = Path("stream.pcap");
    const int status = std::system(
        ("'" + NetLibrary::Folder() + "/corvane-capture' -r '" + file + "' >'" + stream + "' 2>/dev/null")
            .c_str());
    ASSERT_TRUE(WIFEXITED(status)) << variant.name;
    EXPECT_EQ(variant.exitCode, WEXITSTATUS(status)) << variant.name;
    const Read got = ReadWithLibpcap(stream);
    EXPECT_FALSE(got.failed) << variant.name;
    ASSERT_EQ(expected.records.size(), got.records.size()) << variant.name;
    for (size_t i = 0; i < got.records.size(); ++i)
        ASSERT_TRUE(expected.records[i] == got.records[i]) << variant.name << ": record " << i;
}

INSTANTIATE_TEST_SUITE_P(Variants, CaptureHelperTest, ::testing::ValuesIn(kVariants));

namespace
{
struct SourceCase
{
    bool fifo;
    const char* name;
};

class CaptureHelperSourceTest : public NetFixture, public ::testing::WithParamInterface<SourceCase>
{
};

const SourceCase kSources[] = {{false, "regular file"}, {true, "FIFO"}};
} // namespace

// A record that claims fewer bytes on the wire than it holds is a file's
// oddity, not damage: the capture goes on and the call after it is seen.
TEST_P(CaptureHelperSourceTest, RecordLongerThanOnTheWireIsRead)
{
    const SourceCase& source = GetParam();
    const NetEnd phone = MakeEnd("10.0.0.5", 5060, 0x05);
    const NetEnd pbx = MakeEnd("10.0.0.1", 5060, 0x01);
    NetPackets packets;
    SipCall call;
    const std::string written = Path("written.pcap");
    {
        PcapWriter out(written, DLT_EN10MB);
        out.Write(Bytes(80, 0x11));
        out.Write(packets.Udp(phone, pbx, call.Invite(SipCall::Sdp(phone.ip, 4000))));
    }
    Bytes file = Load(written);
    Set32(file, 24 + 12, 60); // the first record: 80 bytes captured of 60
    if (!source.fifo)
    {
        Store(Path("odd.pcap"), file);
        Play(Path("odd.pcap"));
    }
    else
    {
        const std::string fifo = Path("odd.fifo");
        ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
        ::setenv("CORVANE_NET_CAPTURE_FILE", fifo.c_str(), 1);
        Net().Open();
        Net().SetCallback(&NetRecorder::Callback);
        Store(fifo, file);
        ASSERT_EQ(1, Net().WaitIdle(20000));
    }
    EXPECT_EQ(2, Net().Packets()) << source.name;
    EXPECT_EQ((std::vector<int>{1, 0, 0}), Recorder().Values(1, 1)) << source.name;
    EXPECT_EQ((std::vector<std::string>{"10.0.0.5:5060"}), Recorder().Texts(1, 20)) << source.name;
}

// A capture many times the size of the engine's ring goes through it whole:
// the helper waits for room instead of dropping, and the calls before and
// after the bulk both reach the engine.
TEST_P(CaptureHelperSourceTest, CaptureLargerThanTheRingIsReadWhole)
{
    const SourceCase& source = GetParam();
    const NetEnd pbx = MakeEnd("10.0.0.1", 5060, 0x01);
    const NetEnd first = MakeEnd("10.0.0.5", 5060, 0x05);
    const NetEnd last = MakeEnd("10.0.0.6", 5060, 0x06);
    const NetEnd server = MakeEnd("192.0.2.80", 443, 0x80);
    const NetEnd client = MakeEnd("10.0.3.5", 50000, 0x35);
    NetPackets packets;
    const std::string written = Path("large.pcap");
    long frames = 0;
    {
        PcapWriter out(written, DLT_EN10MB);
        SipCall before;
        before.callId = "before@test";
        out.Write(packets.Udp(first, pbx, before.Invite(SipCall::Sdp(first.ip, 4000))));
        const std::string bulk(1400, 'x');
        std::uint32_t seq = 1;
        for (int i = 0; i < 28000; ++i, seq += 1400) // about 40 MB
            out.Write(packets.Tcp(server, client, seq, 0x10, bulk));
        SipCall after;
        after.callId = "after@test";
        out.Write(packets.Udp(last, pbx, after.Invite(SipCall::Sdp(last.ip, 4002))));
        frames = out.Count();
    }
    if (!source.fifo)
        Play(written);
    else
    {
        const std::string fifo = Path("large.fifo");
        ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
        ::setenv("CORVANE_NET_CAPTURE_FILE", fifo.c_str(), 1);
        Net().Open();
        Net().SetCallback(&NetRecorder::Callback);
        Store(fifo, Load(written));
        ASSERT_EQ(1, Net().WaitIdle(60000));
    }
    EXPECT_EQ(frames, Net().Packets()) << source.name;
    EXPECT_EQ((std::vector<std::string>{"10.0.0.5:5060"}), Recorder().Texts(1, 20)) << source.name;
    EXPECT_EQ((std::vector<std::string>{"10.0.0.6:5060"}), Recorder().Texts(2, 20)) << source.name;
}

INSTANTIATE_TEST_SUITE_P(Sources, CaptureHelperSourceTest, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<SourceCase>& info)
                         { return std::string(info.param.fifo ? "fifo" : "regular_file"); });
