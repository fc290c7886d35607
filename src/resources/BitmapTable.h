#pragma once
// The artwork by resource number with its size in device-independent pixels,
// shared by the program and the build step that renders it ahead of time.
//   130 wizard header (49x49)         131 wizard watermark (164x314)
//   145 handset switches (mic page)   147 recorder connected (connection page)
//   148 / 149 sort marks up / down    150 blank, 153 green tick, 154 red cross (16x16 icons)

struct BitmapEntry
{
    unsigned id;
    int width;
    int height;
    bool icon; // rendered at the icon sides instead of the device pixel ratios
};

inline constexpr BitmapEntry kBitmaps[] = {
    {130, 49, 49, false},   {131, 164, 314, false}, {145, 200, 84, false},
    {147, 240, 112, false}, {148, 8, 7, false},     {149, 8, 7, false},
    {150, 16, 16, true},    {153, 16, 16, true},    {154, 16, 16, true},
};

// Rendered ahead of time: the bitmaps at these device pixel ratios, the
// icons at these sides; anything else is drawn from the SVG when asked for.
inline constexpr int kRenderedRatios[] = {1, 2};
inline constexpr int kIconSides[] = {16, 24, 32, 48};

// One rendered image: PNG data of exactly width x height pixels.
struct RenderedBitmap
{
    unsigned id;
    int width;
    int height;
    const unsigned char* png;
    unsigned long size;
};

// The generated table (RenderedBitmaps.cpp in the build tree).
extern const RenderedBitmap kRenderedBitmaps[];
extern const unsigned long kRenderedBitmapCount;
