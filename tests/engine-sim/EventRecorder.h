/*
 * Collects what the engine reports through its callback so that a test thread can wait for it and
 * inspect it. The engine calls Callback, which hands over to Receive on the one shared recorder;
 * audio is appended to a byte stream with chunk sizes and ports kept beside it, and other events
 * become a Record. The list and byte getters return copies taken under m_lock, and each arrival
 * wakes WaitFor. The recorder lives as long as the process, so old data stays until Clear.
 */
#pragma once
// Receives the engine's callbacks like the wizard does: reads the text of a
// text event and pumps the audio of event 2 inside the callback.

#include "SimLibrary.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class EventRecorder
{
public:
    struct Record
    {
        int port;
        int event;
        int value;
        std::string text;
        std::thread::id thread;

        // Leaves the thread out, so an expected record can be written without knowing which thread
        // delivers it.
        bool operator==(const Record& other) const
        {
            return port == other.port && event == other.event && value == other.value && text == other.text;
        }
    };

    static EventRecorder& Get()
    {
        static EventRecorder recorder;
        return recorder;
    }

    static void Callback(int port, int event, int value) { Get().Receive(port, event, value); }

    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_records.clear();
        m_audio.clear();
        m_chunks.clear();
        m_chunkPorts.clear();
    }

    // Events other than audio, in arrival order.
    std::vector<Record> Events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_records;
    }
    std::vector<std::uint8_t> Audio()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_audio;
    }
    std::vector<int> Chunks()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_chunks;
    }
    // Audio events of one port so far.
    size_t ChunksOfUnlocked(int port) const
    {
        return static_cast<size_t>(std::count(m_chunkPorts.begin(), m_chunkPorts.end(), port));
    }
    size_t ChunksOf(int port)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return ChunksOfUnlocked(port);
    }
    size_t AudioBytes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_audio.size();
    }
    bool Inside() const { return m_inside.load(); }
    std::thread::id AudioThread()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_audioThread;
    }

    // Waits until the condition holds on the recorded state.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
    {
        // The condition runs with m_lock held, and a std::mutex must not be locked twice by one
        // thread, so it has to use the Unlocked getters. If it already holds there is no wait;
        // after the timeout the result is what the condition gives then.
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
    }
    size_t EventCountUnlocked() const { return m_records.size(); }
    size_t AudioBytesUnlocked() const { return m_audio.size(); }

private:
    void Receive(int port, int event, int value)
    {
        m_inside = true;
        SimLibrary& sim = SimLibrary::Get();
        Record record{port, event, value, {}, std::this_thread::get_id()};
        if (event == 2)
        {
            // Length 0 without a buffer only asks how many bytes wait. The engine is called before
            // m_lock is taken, so the lock isn't held across such a call.
            const int waiting = sim.GetAudioData(port, 0, nullptr, nullptr, nullptr);
            std::vector<std::uint8_t> bytes;
            if (waiting > 0)
            {
                char chunk[4096];
                // One buffer at most: with 5000 bytes waiting, 4096 are taken.
                const int length = waiting > 4096 ? 4096 : waiting;
                const int got = sim.GetAudioData(port, length, nullptr, nullptr, chunk);
                bytes.assign(chunk, chunk + (got > 0 ? got : 0));
            }
            std::lock_guard<std::mutex> guard(m_lock);
            m_audioThread = record.thread;
            // Pushed even when nothing was read, so m_chunks and m_chunkPorts keep matching
            // indexes and a 0 marks an audio event without data.
            m_chunks.push_back(static_cast<int>(bytes.size()));
            m_chunkPorts.push_back(port);
            m_audio.insert(m_audio.end(), bytes.begin(), bytes.end());
        }
        else
        {
            // Events 20, 21 and 22 ask for items 7, 8 and 9 (event - 13); 25 asks for 12.
            if (event == 9)
                record.text = sim.GetCallerID(port);
            else if (event == 20 || event == 21 || event == 22 || event == 25)
                record.text = sim.GetCallInfo(port, event == 25 ? 12 : event - 13);
            std::lock_guard<std::mutex> guard(m_lock);
            m_records.push_back(record);
        }
        m_changed.notify_all();
        m_inside = false;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Record> m_records;
    std::vector<std::uint8_t> m_audio;
    std::vector<int> m_chunks;
    std::vector<int> m_chunkPorts; // the port of each chunk
    std::thread::id m_audioThread;
    std::atomic<bool> m_inside{false};
};
