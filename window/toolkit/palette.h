// The colours every painter shares.
//
// Index:
//   Argb, MakeArgb, WithAlpha, ToQColor   colour values (32-bit, alpha first: FF3DE9FF)
//   Palette, PaletteEntry                 the sixteen shared colours
//   GoldLight, GoldDeep                   the two fixed gold colours used beside the palette
#pragma once

#include <QColor>
#include <cstdint>

namespace lodestar {

// A colour as 0xAARRGGBB.
using Argb = std::uint32_t;

// The colour of three bytes with the alpha byte trunc(clamp(alpha, 0, 1) * 255).
Argb MakeArgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue, float alpha);

// The colour with its alpha byte replaced.
constexpr Argb WithAlpha(Argb color, std::uint8_t alpha) {
    return (color & 0x00FFFFFFu) | (Argb(alpha) << 24);
}

// The alpha byte of a colour.
constexpr std::uint8_t AlphaOf(Argb color) { return std::uint8_t(color >> 24); }

// The colour as a QColor (non-premultiplied).
inline QColor ToQColor(Argb color) {
    return QColor(int((color >> 16) & 0xFF), int((color >> 8) & 0xFF), int(color & 0xFF),
                  int(color >> 24));
}

// The sixteen shared colours, fixed for the whole run.
struct PaletteColors {
    Argb Accent;       // borders of enabled flat buttons and check boxes, panel outline
    Argb AccentLight;  // text of enabled flat buttons
    Argb Sky;
    Argb Green;  // check box tick
    Argb Gold;   // card kickers
    Argb Orange;
    Argb Purple;
    Argb Pink;
    Argb Text;       // main light text
    Argb TextMuted;  // secondary text, labels, disabled flat button text
    Argb Navy;       // headline outline, text on light pills
    Argb Red;
    Argb Divider;
    Argb AccentFaint;  // borders of disabled flat buttons and check boxes
    Argb PanelDark;
    Argb Umber;  // dark outline and face of gold display text
};

inline constexpr PaletteColors Palette{
    0xFF3DE9FF, 0xFFAEEFFF, 0xFF8FDCF5, 0xFF86E83F, 0xFFFFE53B, 0xFFFFA23A, 0xFFB98CFF, 0xFFFF82D8,
    0xFFEAF8FF, 0xFFA9CDE6, 0xFF04182F, 0xFFE8392E, 0x283DE9FF, 0x593DE9FF, 0xB703142C, 0xFF3A2200,
};

// Palette entry by its index 0..15 (0 for an index out of range).
Argb PaletteEntry(int index);

// Arrow chevrons, gold accents of the pages.
inline constexpr Argb GoldLight = 0xFFFFDC6E;
// Spinner dots, chevrons of round arrow buttons.
inline constexpr Argb GoldDeep = 0xFFFFD54A;

}  // namespace lodestar
