#include "pages/CAudioLevelsPage.h"
#include "resources/ids/EarLevelsTemplate.h"
#include "resources/ids/LineLevelsTemplate.h"
#include "resources/ids/MicLevelsTemplate.h"

#include "resources/DialogTemplate.h"

// The three level pages side by side: everything they differ in apart from
// their engine calls and navigation.

namespace
{

namespace Line = LineLevelsTemplate;
namespace Mic = MicLevelsTemplate;
namespace Ear = EarLevelsTemplate;

const ControlText kLineTexts[] = {{Line::IDC_HINT, Line::IDS_HINT}};
const ControlText kMicTexts[] = {
    {Mic::IDC_SWITCHES, Mic::IDS_SWITCHES},       {Mic::IDC_DEFAULT_WIRING, Mic::IDS_DEFAULT_WIRING},
    {Mic::IDC_TO_TEST, Mic::IDS_TO_TEST},         {Mic::IDC_CLICK_HERE, Mic::IDS_CLICK_HERE},
    {Mic::IDC_MAKE_A_CALL, Mic::IDS_MAKE_A_CALL}, {Mic::IDC_ADJUST, Mic::IDS_ADJUST},
    {Mic::IDC_NO_LEVEL, Mic::IDS_NO_LEVEL},
};
const ControlText kEarTexts[] = {{Ear::IDC_HINT, Ear::IDS_HINT}};

} // namespace

// clang-format off
// Columns in the order of LevelPageTraits: class, worker, template, title,
// subtitle, mode, meter, slider, slider end, boost, MicGain, at least 0,
// monitor, texts.
extern const LevelPageTraits kLineLevelPage{"CLineAudioLevelsDlg", "Line Audio Levels Dialog", IDD_LINE_LEVELS, Line::IDS_TITLE, Line::IDS_SUBTITLE, 1, Line::IDC_METER, Line::IDC_SLIDER, 79, Line::IDC_BOOST, false, false, true,  kLineTexts};
extern const LevelPageTraits kMicLevelPage{ "CMicAudioLevelsDlg",  "Mic Audio Levels Dialog",  IDD_MIC_LEVELS,  Mic::IDS_TITLE,  Mic::IDS_SUBTITLE,  0, Mic::IDC_METER,  Mic::IDC_SLIDER,  30, Mic::IDC_BOOST,  true,  true,  true,  kMicTexts};
extern const LevelPageTraits kEarLevelPage{ "CEarAudioLevelsDlg",  "Audio Levels Doialog",     IDD_EAR_LEVELS,  Ear::IDS_TITLE,  Ear::IDS_SUBTITLE,  0, Ear::IDC_METER,  Ear::IDC_SLIDER,  30, Ear::IDC_BOOST,  false, true,  false, kEarTexts};
// clang-format on
