// Benchmark, not a test: one large capture file read by
// `tcpdump -r FILE -w /dev/null` and by the network engine (through its
// capture helper, as live capture), in the same run; prints the times, the
// ratio and the rate in packets and bits per second.
//   net_engine_bench [packets]     default 1000000
// Live: captures on INTERFACE with a capture log of everything until its
// standard input ends (a number on it: the frames sent), then prints what the
// engine saw and lost.
//   net_engine_bench --live INTERFACE
#include "NetLibrary.h"
#include "NetPackets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Count(int, int, int) {}

// 64 calls with RTP both ways, bulk TCP and some other UDP, as a busy office link carries.
long long Generate(const std::string& path, long packets)
{
    NetPackets net;
    PcapWriter out(path, DLT_EN10MB);
    const NetEnd pbx = MakeEnd("10.0.0.1", 5060, 0x01);
    std::vector<NetEnd> phones;
    long long bytes = 0;
    auto write = [&](const std::vector<Bytes>& frames)
    {
        for (const Bytes& frame : frames)
        {
            out.Write(frame);
            bytes += static_cast<long long>(frame.size());
        }
    };
    for (int i = 0; i < 64; ++i)
    {
        NetEnd phone = MakeEnd("10.0.2." + std::to_string(i + 10), 5060, static_cast<std::uint8_t>(i + 10));
        SipCall call;
        call.callId = "bench-" + std::to_string(i);
        call.caller = "sip:4" + std::to_string(i) + "@pbx.test";
        write(net.Udp(phone, pbx, call.Register(call.caller)));
        write(net.Udp(phone, pbx, call.Invite(SipCall::Sdp(phone.ip, 4000))));
        write(net.Udp(pbx, phone, call.Ok(SipCall::Sdp(pbx.ip, 6000 + 2 * i))));
        phones.push_back(phone);
    }
    const NetEnd server = MakeEnd("192.0.2.80", 443, 0x80);
    const NetEnd client = MakeEnd("10.0.3.5", 50000, 0x35);
    const std::string bulk(1460, 'x');
    const Bytes voice(160, 0xD5);
    std::uint32_t seq = 1;
    for (long n = static_cast<long>(out.Count()); n < packets; ++n)
    {
        const long slot = n % 20;
        if (slot < 14)
        {
            const size_t i = static_cast<size_t>(n % 64);
            NetEnd phoneMedia = phones[i], pbxMedia = pbx;
            phoneMedia.port = 4000;
            pbxMedia.port = static_cast<std::uint16_t>(6000 + 2 * i);
            const auto rtp = NetPackets::Rtp(0, static_cast<std::uint16_t>(n / 64),
                                             static_cast<std::uint32_t>(n / 64 * 160),
                                             static_cast<std::uint32_t>(i), voice);
            write(slot % 2 ? net.Udp(phoneMedia, pbxMedia, rtp) : net.Udp(pbxMedia, phoneMedia, rtp));
        }
        else if (slot < 19)
        {
            write(net.Tcp(server, client, seq, 0x10, bulk));
            seq += 1460;
        }
        else
            write(net.Udp(MakeEnd("10.0.3.9", 53000, 0x39), MakeEnd("10.0.0.53", 53, 0x53),
                          std::string(60, 'q')));
        if (n % 1000 == 0)
            out.Advance(0.001);
    }
    out.Close();
    return bytes;
}
int Live(const std::string& device)
{
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("corvane-bench-live-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(folder + "/var/lib/Brennisk/Configuration");
    std::ofstream(folder + "/var/lib/Brennisk/Configuration/voip-sip.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profile version=\"1\">\n    <section "
           "name=\"settings\">\n        <CaptureDevice>"
        << device << "</CaptureDevice>\n    </section>\n</profile>\n";
    ::setenv("CORVANE_ROOT", folder.c_str(), 1);
    ::unsetenv("CORVANE_NET_CAPTURE_FILE");
    NetLibrary& net = NetLibrary::Get();
    net.Open();
    net.SetCallback(&Count);
    for (int waited = 0; net.GetStatus(1) != 0 && waited < 1000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (net.GetStatus(1) != 0)
    {
        std::printf("engine: cannot capture on %s\n", device.c_str());
        return 1;
    }
    net.ControlMonitor(1, 1);
    std::printf("ready\n");
    std::fflush(stdout);
    // A line may tell how many frames were sent: the kernel's counts, which
    // come about once a second, are not final before they reach that.
    std::string line;
    long expected = 1;
    while (std::getline(std::cin, line))
        expected = std::max(expected, std::atol(line.c_str()));
    // Until every packet the kernel took is read or counted lost.
    long received = 0, kernel = 0, engine = 0;
    for (int waited = 0; waited < 1000; ++waited)
    {
        net.Losses(&received, &kernel, &engine);
        if (received >= expected && net.Packets() + kernel + engine == received)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const long seen = net.Packets();
    net.ControlMonitor(1, 0);
    net.SetCallback(nullptr);
    net.Close();
    std::filesystem::remove_all(folder);
    std::printf("engine_saw=%ld kernel_received=%ld kernel_dropped=%ld engine_dropped=%ld\n", seen, received,
                kernel, engine);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--live")
        return Live(argv[2]);
    const long packets = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("corvane-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/bench.pcap";
    std::printf("generating %ld packets into %s ...\n", packets, file.c_str());
    const long long bytes = Generate(file, packets);
    std::printf("%.1f MB of frames\n", static_cast<double>(bytes) / 1e6);

    const std::string tcpdump = "tcpdump -r '" + file + "' -w /dev/null 2>/dev/null";
    if (std::system(tcpdump.c_str()) != 0) // warms the page cache
        std::printf("tcpdump could not read %s\n", file.c_str());
    std::vector<double> dump, engine;
    ::setenv("CORVANE_ROOT", folder.c_str(), 1);
    ::setenv("CORVANE_NET_CAPTURE_FILE", file.c_str(), 1);
    NetLibrary& net = NetLibrary::Get();
    for (int run = 0; run < 3; ++run)
    {
        auto start = Clock::now();
        if (std::system(tcpdump.c_str()) != 0)
            std::printf("tcpdump failed\n");
        dump.push_back(Seconds(start));

        start = Clock::now();
        net.Open();
        net.SetCallback(&Count);
        net.WaitIdle(-1);
        engine.push_back(Seconds(start));
        const long read = net.Packets();
        net.SetCallback(nullptr);
        net.Close();
        if (read != packets)
            std::printf("engine read %ld of %ld packets\n", read, packets);
    }
    if (!std::getenv("CORVANE_BENCH_KEEP"))
        std::filesystem::remove_all(folder);
    else
        std::printf("kept %s\n", file.c_str());

    const double tcpdumpSeconds = Median(dump), engineSeconds = Median(engine);
    std::printf("tcpdump -r FILE -w /dev/null: %.3f s (median of 3)\n", tcpdumpSeconds);
    std::printf("network engine:               %.3f s (median of 3)\n", engineSeconds);
    std::printf("ratio engine / tcpdump:       %.2f\n", engineSeconds / tcpdumpSeconds);
    std::printf("engine rate:                  %.0f packets/s, %.2f Gbit/s of frames\n",
                static_cast<double>(packets) / engineSeconds,
                static_cast<double>(bytes) * 8 / engineSeconds / 1e9);
    return 0;
}
