#pragma once
// A temporary root, the network engine reading a capture file (or a FIFO
// the test writes step by step) through its capture helper, and the
// recorder as its callback.

#include "NetLibrary.h"
#include "NetPackets.h"
#include "NetRecorder.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <thread>

class NetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = std::make_unique<TempRoot>();
        ::unsetenv("CORVANE_NET_CAPTURE_FILE");
        ::unsetenv("CORVANE_NET_HELPER");
        NetRecorder::Get().Clear();
    }
    void TearDown() override
    {
        NetLibrary::Get().SetCallback(nullptr);
        NetLibrary::Get().Close();
        ::unsetenv("CORVANE_NET_CAPTURE_FILE");
        ::unsetenv("CORVANE_NET_HELPER");
        m_root.reset();
    }

    NetLibrary& Net() { return NetLibrary::Get(); }
    NetRecorder& Recorder() { return NetRecorder::Get(); }
    std::string Path(const std::string& name) const { return m_root->Join(name); }
    std::string LogFolder() const { return m_root->Join("var/lib/Brennisk/Log/"); }

    // Opens the engine on a capture file and waits until it has been read.
    void Play(const std::string& file)
    {
        ::setenv("CORVANE_NET_CAPTURE_FILE", file.c_str(), 1);
        Net().Open();
        Net().SetCallback(&NetRecorder::Callback);
        ASSERT_EQ(1, Net().WaitIdle(20000));
    }

    // Opens the engine on a FIFO and returns the writer at its other end.
    std::unique_ptr<PcapWriter> OpenFifo(int linkType = DLT_EN10MB)
    {
        const std::string fifo = Path("capture.fifo");
        if (::mkfifo(fifo.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed");
        ::setenv("CORVANE_NET_CAPTURE_FILE", fifo.c_str(), 1);
        Net().Open();
        Net().SetCallback(&NetRecorder::Callback);
        return std::make_unique<PcapWriter>(fifo, linkType);
    }

    void WriteSipXml(const std::string& device)
    {
        const std::string folder = m_root->Join("var/lib/Brennisk/Configuration");
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/voip-sip.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profile version=\"1\">\n    <section "
               "name=\"settings\">\n"
               "        <SetupMode>true</SetupMode>\n        <EnableLogging>true</EnableLogging>\n"
               "        <CaptureDevice>"
            << device << "</CaptureDevice>\n    </section>\n</profile>\n";
    }

    std::string ReadFile(const std::string& path) const
    {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Whether an event with this port, event and text (for text events) arrived.
    bool Has(int port, int event, const std::string& text)
    {
        return NetRecorder::Has(Recorder().Events(), port, event, text);
    }
    // Opens the engine on a live interface and waits until it tells whether
    // it captures; then Capturing() says whether it may here.
    void OpenLive(const std::string& device)
    {
        WriteSipXml(device);
        Net().Open();
        Net().SetCallback(&NetRecorder::Callback);
        ASSERT_TRUE(Recorder().WaitFor([](const auto& events) { return NetRecorder::Settled(events); }));
    }
    bool Capturing() { return Recorder().Values(1, 1).back() >= 0; }
    static constexpr const char* kNotPermitted =
        "capture is not permitted here (a container without CAP_NET_RAW)";
    // Waits until an event with this port, event and text arrived.
    bool WaitForText(int port, int event, const std::string& text, int timeoutMs = 10000)
    {
        return Recorder().WaitFor(
            [&](const auto& events) { return NetRecorder::Has(events, port, event, text); }, timeoutMs);
    }
    // Waits until the engine has read `count` packets.
    bool WaitForPackets(long count, int timeoutMs = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Net().Packets() < count)
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::unique_ptr<TempRoot> m_root;
};
