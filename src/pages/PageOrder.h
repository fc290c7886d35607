#pragma once

// The pages' positions in the wizard sheet, in display order. The sheet adds
// its pages in this order and routes by it; pages make another page active
// by it (pages never include each other). A new page gets its index here.
enum PageIndex : int
{
    IntroPage = 0,
    ModePage = 1,
    PhonePage = 2,
    CloudPage = 3,
    LineLevelPage = 4,
    MicLevelPage = 5,
    EarLevelPage = 6,
    VoiceTriggerPage = 7,
    DialledDigitsPage = 8,
    FinishPage = 9,
    PageCount = 10
};
