// The device's graphics interface: device contexts, pens, brushes, fonts,
// shapes, text and device-independent bitmaps, with their published names.
//
// A DC comes from the window system (BeginPaint, GetDC) or from
// CreateCompatibleDC; drawing is clipped to the DC's visible area. Objects made
// here (CreateSolidBrush, CreatePen, CreateFontIndirectW, ...) belong to the
// caller until DeleteObject; stock objects are never deleted. Every function
// checks its handles: a stale or foreign handle fails, it never crashes. All
// functions may be called from any thread; drawing calls are serialised.
#pragma once

#include <platform/types.h>

// ---- Colours ---------------------------------------------------------------
// COLORREF is 0x00BBGGRR.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
#define CLR_INVALID 0xFFFFFFFFu

// ---- Objects ---------------------------------------------------------------
#define PS_SOLID 0
#define PS_DASH 1
#define PS_NULL 5

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

#define HGDI_ERROR ((HGDIOBJ)(intptr_t)-1)
#define GDI_ERROR 0xFFFFFFFFu

PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
PLATFORM_API HGDIOBJ GetStockObject(int object);
// Returns the object that was selected before, NULL on failure.
PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Stock objects are never deleted (TRUE, nothing happens). An object still
// selected into a DC stays usable by that DC until it is replaced there.
PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
PLATFORM_API DWORD GetObjectType(HGDIOBJ object);

// ---- Device contexts -------------------------------------------------------
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

PLATFORM_API int GetDeviceCaps(HDC dc, int index);
// Pushes the DC's state (objects, colours, modes, position, clip); returns the
// new depth, 0 on failure.
PLATFORM_API int SaveDC(HDC dc);
// level > 0: back to that depth; level < 0: that many saves back.
PLATFORM_API BOOL RestoreDC(HDC dc, int level);
// Memory DCs draw into the bitmap selected into them (initially 1 x 1).
PLATFORM_API HDC CreateCompatibleDC(HDC dc);
PLATFORM_API BOOL DeleteDC(HDC dc);
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// Clip regions: the DC's own clip rectangle within its visible area. The
// functions answer the kind of region left, or 0 (published as ERROR, not
// defined here: the name is too common for a macro) on failure.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
PLATFORM_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API int GetClipBox(HDC dc, LPRECT rect);

// ---- Raster operations and pixels ------------------------------------------
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Returns the previous mode, 0 on failure.
PLATFORM_API int SetROP2(HDC dc, int mode);
PLATFORM_API int GetROP2(HDC dc);
PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
// CLR_INVALID outside the visible area.
PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y);

// ---- Shapes ----------------------------------------------------------------
// Rectangle and Ellipse fill the box left <= x < right, top <= y < bottom:
// outline with the pen, interior with the brush, both through the ROP2 mode.
PLATFORM_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// Draws from the current position up to, not including, (x, y).
PLATFORM_API BOOL LineTo(HDC dc, int x, int y);
PLATFORM_API BOOL Polyline(HDC dc, const POINT* points, int count);
// FillRect paints with the brush as is (no ROP2); InvertRect inverts.
PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
PLATFORM_API BOOL InvertRect(HDC dc, const RECT* rect);

// ---- Fonts and text ----------------------------------------------------------
#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define DEFAULT_CHARSET 1

struct LOGFONTW {
    LONG lfHeight; // < 0: character (em) height in pixels; > 0: cell height; 0: default
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
using PLOGFONTW = LOGFONTW*;
using LPLOGFONTW = LOGFONTW*;

struct TEXTMETRICW {
    LONG tmHeight; // ascent + descent: the cell height
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading; // tmHeight less the character height
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using LPTEXTMETRICW = TEXTMETRICW*;

PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* font);
PLATFORM_API BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);

#define TRANSPARENT 1
#define OPAQUE 2
PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF color);
PLATFORM_API COLORREF GetTextColor(HDC dc);
PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF color);
PLATFORM_API COLORREF GetBkColor(HDC dc);
PLATFORM_API int SetBkMode(HDC dc, int mode);
PLATFORM_API int GetBkMode(HDC dc);

// Text is placed with its cell's top-left corner at (x, y).
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
// dx: the advance of each character (NULL: the font's own).
PLATFORM_API BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                              const int* dx);
// fit (may be NULL: maxExtent is then ignored) receives how many characters fit
// in maxExtent; dx (may be NULL) the extent from the start to the end of each
// of those characters; size the extent of the whole text.
PLATFORM_API BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx,
                                        SIZE* size);
PLATFORM_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);

#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800
#define DT_END_ELLIPSIS 0x8000
// count -1: the text ends at its NUL. Returns the height of the text drawn
// (with DT_CALCRECT: measured, and rect is set to the text's extent).
PLATFORM_API int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);

// ---- Bitmaps -----------------------------------------------------------------
// dshow.h tests this macro so the record is declared once.
#ifndef PLATFORM_BITMAPINFOHEADER_DEFINED
#define PLATFORM_BITMAPINFOHEADER_DEFINED 1
#define BI_RGB 0
#define BI_BITFIELDS 3

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // > 0: rows bottom-up; < 0: top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
using PBITMAPINFOHEADER = BITMAPINFOHEADER*;
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// With BI_BITFIELDS the three colour masks (red, green, blue) follow the
// header in bmiColors; an 8-bit picture has its palette there.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
using PBITMAPINFO = BITMAPINFO*;
using LPBITMAPINFO = BITMAPINFO*;
#endif

#define DIB_RGB_COLORS 0
#define SRCCOPY 0x00CC0020u
#define PATCOPY 0x00F00021u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Scales the source rectangle (origin at the picture's lower-left corner for
// bottom-up pictures, upper-left for top-down) into the destination, nearest
// neighbour. 16-bit pictures are 5-5-5 under BI_RGB, masked under
// BI_BITFIELDS; 8, 24 and 32 bits are also read. Returns the number of source
// rows, 0 on failure.
PLATFORM_API int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                               int ySrc, int srcWidth, int srcHeight, const void* bits,
                               const BITMAPINFO* info, UINT usage, DWORD rop);
// SRCCOPY between any two DCs (screen and memory); also PATCOPY, DSTINVERT,
// BLACKNESS and WHITENESS on the destination alone.
PLATFORM_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                         DWORD rop);

// ---- Arithmetic --------------------------------------------------------------
// (a * b) / c rounded half away from zero; -1 when c is 0 or the result
// does not fit in 32 bits.
PLATFORM_API int MulDiv(int a, int b, int c);
