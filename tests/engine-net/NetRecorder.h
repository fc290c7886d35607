#pragma once
// Receives the network engine's callbacks like the wizard does: reads the
// text of a text event and pumps the audio of event 2 inside the callback.

#include "NetLibrary.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class NetRecorder
{
public:
    struct Record
    {
        int port;
        int event;
        int value;
        std::string text;
    };

    static NetRecorder& Get()
    {
        static NetRecorder recorder;
        return recorder;
    }
    static void Callback(int port, int event, int value) { Get().Receive(port, event, value); }

    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_records.clear();
        for (auto& audio : m_audio)
            audio.clear();
    }
    std::vector<Record> Events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_records;
    }
    // Texts of one event kind on one port, in arrival order.
    std::vector<std::string> Texts(int port, int event)
    {
        std::vector<std::string> texts;
        for (const Record& r : Events())
        {
            if (r.port == port && r.event == event)
                texts.push_back(r.text);
        }
        return texts;
    }
    std::vector<int> Values(int port, int event)
    {
        std::vector<int> values;
        for (const Record& r : Events())
        {
            if (r.port == port && r.event == event)
                values.push_back(r.value);
        }
        return values;
    }
    // Whether `events` hold one with this port, event and text.
    static bool Has(const std::vector<Record>& events, int port, int event, const std::string& text)
    {
        for (const Record& r : events)
        {
            if (r.port == port && r.event == event && r.text == text)
                return true;
        }
        return false;
    }
    // Whether the device status of port 1 has settled: ready or absent.
    static bool Settled(const std::vector<Record>& events)
    {
        return std::any_of(events.begin(), events.end(),
                           [](const Record& r) { return r.port == 1 && r.event == 1 && r.value <= 0; });
    }
    // The text of the last event of this kind, "" when none.
    static std::string Last(const std::vector<Record>& events, int port, int event)
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
        {
            if (it->port == port && it->event == event)
                return it->text;
        }
        return std::string();
    }
    std::vector<std::uint8_t> Audio(int port)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_audio[port];
    }
    bool WaitFor(const std::function<bool(const std::vector<Record>&)>& condition, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return condition(m_records); });
    }
    bool WaitForAudio(int port, size_t bytes, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_audio[port].size() >= bytes; });
    }

private:
    void Receive(int port, int event, int value)
    {
        NetLibrary& net = NetLibrary::Get();
        Record record{port, event, value, {}};
        if (event == 2)
        {
            const int waiting = net.GetAudioData(port, 0, nullptr, nullptr, nullptr);
            char chunk[4096];
            const int length = waiting > 4096 ? 4096 : waiting;
            const int got = length > 0 ? net.GetAudioData(port, length, nullptr, nullptr, chunk) : 0;
            std::lock_guard<std::mutex> guard(m_lock);
            auto& audio = m_audio[port];
            audio.insert(audio.end(), chunk, chunk + (got > 0 ? got : 0));
            m_changed.notify_all();
            return;
        }
        if (event == 8)
            record.text = std::to_string(net.GetCallState(port));
        else if (event == 9)
            record.text = net.GetCallerID(port);
        else if (event == 20 || event == 21 || event == 22 || event == 25)
            record.text = net.GetCallInfo(port, event == 25 ? 12 : event - 13);
        std::lock_guard<std::mutex> guard(m_lock);
        m_records.push_back(record);
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Record> m_records;
    std::vector<std::uint8_t> m_audio[40];
};
