#pragma once
// The events an engine reports through its callback, and which call
// information item each item event stands for.

#include <initializer_list>

namespace EngineEvents
{
inline constexpr int kEventStatus = 1;
inline constexpr int kEventAudio = 2;
inline constexpr int kEventCallState = 8;
inline constexpr int kEventCallerId = 9;
inline constexpr int kEventLink = 23;
inline constexpr int kEventVlan = 24;

// The event that says call information item `item` changed; 0 for an item without one.
constexpr int ItemEvent(int item)
{
    switch (item)
    {
    case 7:
        return 20;
    case 8:
        return 21;
    case 9:
        return 22;
    case 12:
        return 25;
    default:
        return 0;
    }
}

// The item an item event stands for; 0 for any other event.
constexpr int EventItem(int event)
{
    for (int item : {7, 8, 9, 12})
    {
        if (ItemEvent(item) == event)
            return item;
    }
    return 0;
}
} // namespace EngineEvents
