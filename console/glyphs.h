// The code page 437 glyphs the screens and the printout are drawn with, by
// their shapes.  A junction is named by its main line and then its branch:
// kDoubleVerticalSingleRight is a double vertical line with a single line
// going off to the right.
#pragma once

namespace erkp::console::glyph {

// Single lines.
inline constexpr unsigned char kSingleVertical = 179;    // │
inline constexpr unsigned char kSingleHorizontal = 196;  // ─
inline constexpr unsigned char kSingleCross = 197;       // ┼

// Double lines and their corners.
inline constexpr unsigned char kDoubleVertical = 186;     // ║
inline constexpr unsigned char kDoubleHorizontal = 205;   // ═
inline constexpr unsigned char kDoubleTopLeft = 201;      // ╔
inline constexpr unsigned char kDoubleTopRight = 187;     // ╗
inline constexpr unsigned char kDoubleBottomLeft = 200;   // ╚
inline constexpr unsigned char kDoubleBottomRight = 188;  // ╝

// Double junctions.
inline constexpr unsigned char kDoubleVerticalRight = 204;   // ╠
inline constexpr unsigned char kDoubleVerticalLeft = 185;    // ╣
inline constexpr unsigned char kDoubleHorizontalDown = 203;  // ╦
inline constexpr unsigned char kDoubleHorizontalUp = 202;    // ╩

// Double lines with single branches.
inline constexpr unsigned char kDoubleVerticalSingleRight = 199;       // ╟
inline constexpr unsigned char kDoubleVerticalSingleLeft = 182;        // ╢
inline constexpr unsigned char kDoubleVerticalSingleHorizontal = 215;  // ╫
inline constexpr unsigned char kDoubleHorizontalSingleDown = 209;      // ╤
inline constexpr unsigned char kDoubleHorizontalSingleUp = 207;        // ╧

// Blocks: the drop shadows.
inline constexpr unsigned char kFullBlock = 219;  // █
inline constexpr unsigned char kLowerHalf = 220;  // ▄
inline constexpr unsigned char kUpperHalf = 223;  // ▀

}  // namespace erkp::console::glyph
