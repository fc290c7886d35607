#pragma once
#include <QIcon>
#include <QPixmap>
#include <QSize>

// Bitmaps and icons by resource number, drawn from the program's own artwork
// (also while a resources module is selected):
//   130 wizard header (49x49)         131 wizard watermark (164x314)
//   145 handset switches (mic page)   147 recorder connected (connection page)
//   148 / 149 sort marks up / down    150 blank, 153 green tick, 154 red cross (16x16 icons)
enum : unsigned
{
    IDB_HEADER = 130,
    IDB_WATERMARK = 131,
    IDB_SWITCHES = 145,
    IDB_CONNECTED = 147,
    IDB_SORT_UP = 148,
    IDB_SORT_DOWN = 149,
    IDI_BLANK = 150,
    IDI_TICK = 153,
    IDI_CROSS = 154,
};

// The size in device-independent pixels; empty for an unknown id.
QSize BitmapResourceSize(unsigned id);

// The bitmap rendered for the given device pixel ratio (its pixel size is the
// size above times the ratio, and it carries that ratio); null for an unknown id.
QPixmap LoadBitmapResource(unsigned id, qreal devicePixelRatio = 1.0);

// An icon holding the artwork at 16, 24, 32 and 48 pixels; null for an unknown id.
QIcon LoadIconResource(unsigned id);
