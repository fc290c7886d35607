#pragma once
// ITU-T G.711 expansion of one companded byte to a 16-bit linear sample.

// Data format tags the engine reports for its audio.
constexpr int kG711FormatALaw = 6;
constexpr int kG711FormatMuLaw = 7;

short G711ExpandALaw(unsigned char code);
short G711ExpandMuLaw(unsigned char code);

// Expands by the engine's data format tag: mu-law for tag 7, A-law for any other tag.
short G711Expand(unsigned char code, int formatTag);
