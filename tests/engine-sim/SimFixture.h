#pragma once
// A fresh temporary root and a closed, unconfigured library for every test.

#include "EventRecorder.h"
#include "SimLibrary.h"
#include "TempRoot.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>

class SimFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unsetenv("CORVANE_SIM_SCENARIO");
        ::unsetenv("CORVANE_SIM_FORMAT");
        m_root = std::make_unique<TempRoot>();
        sim.LoadScenario(nullptr);
        recorder.Clear();
    }

    void TearDown() override
    {
        sim.SetCallback(nullptr);
        sim.Close();
        sim.LoadScenario(nullptr);
        ::unsetenv("CORVANE_SIM_SCENARIO");
        ::unsetenv("CORVANE_SIM_FORMAT");
        m_root.reset();
    }

    // Loads the scenario and opens the device with the callback already set, so no
    // step is played before anybody listens.
    void Start(const std::string& scenario)
    {
        ASSERT_EQ(0, sim.LoadScenario(scenario.c_str()));
        sim.SetCallback(&EventRecorder::Callback);
        sim.Open();
    }

    std::string LogFolder() const { return m_root->CommonAppData() + "/Brennisk/Log/"; }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    SimLibrary& sim = SimLibrary::Get();
    EventRecorder& recorder = EventRecorder::Get();
    std::unique_ptr<TempRoot> m_root;
};
