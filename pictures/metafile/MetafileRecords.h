// Record numbers of the two metafile formats and the stock objects they
// select, shared by the decoder and by what writes metafiles for tests.
#pragma once

#include <cstdint>

namespace tamarell {

// Enhanced metafile record types.
enum EmfRecord : std::uint32_t {
    // Each value is the number a file stores, so it is written out in full. The numbering has
    // gaps, such as 13, and an entry left to count on from its neighbour could name the wrong
    // record.
    kEmrPolyBezier = 2, kEmrPolygon = 3, kEmrPolyline = 4, kEmrPolyBezierTo = 5, kEmrPolylineTo = 6,
    kEmrPolyPolyline = 7, kEmrPolyPolygon = 8, kEmrSetWindowExtEx = 9, kEmrSetWindowOrgEx = 10,
    kEmrSetViewportExtEx = 11, kEmrSetViewportOrgEx = 12, kEmrEof = 14, kEmrSetMapMode = 17,
    kEmrSetPolyFillMode = 19, kEmrMoveToEx = 27, kEmrSaveDc = 33, kEmrRestoreDc = 34,
    kEmrSetWorldTransform = 35, kEmrModifyWorldTransform = 36, kEmrSelectObject = 37, kEmrCreatePen = 38,
    kEmrCreateBrushIndirect = 39, kEmrDeleteObject = 40, kEmrEllipse = 42, kEmrRectangle = 43,
    kEmrRoundRect = 44, kEmrArc = 45, kEmrChord = 46, kEmrPie = 47, kEmrCreatePalette = 49,
    kEmrSetArcDirection = 57, kEmrLineTo = 54, kEmrBeginPath = 59, kEmrEndPath = 60,
    kEmrCloseFigure = 61, kEmrFillPath = 62, kEmrStrokeAndFillPath = 63, kEmrStrokePath = 64,
    // The seven point records with 16-bit coordinates keep the order of their wider counterparts,
    // each 83 higher: kEmrPolygon is 3 and kEmrPolygon16 is 86.
    kEmrAbortPath = 68, kEmrExtCreateFontIndirectW = 82, kEmrPolyBezier16 = 85, kEmrPolygon16 = 86,
    kEmrPolyline16 = 87, kEmrPolyBezierTo16 = 88, kEmrPolylineTo16 = 89, kEmrPolyPolyline16 = 90,
    kEmrPolyPolygon16 = 91, kEmrCreateMonoBrush = 93, kEmrCreateDibPatternBrushPt = 94, kEmrExtCreatePen = 95,
    kEmrCreateColorSpace = 99, kEmrCreateColorSpaceW = 122,
};

// Old metafile record functions.
enum WmfRecord : std::uint16_t {
    // For records of fixed size the high byte counts the 16-bit parameters: kMetaRectangle,
    // 0x041B, has four and kMetaArc, 0x0817, has eight. Polygons and other records of varying
    // length cannot be measured this way.
    kMetaEof = 0x0000, kMetaSaveDc = 0x001E, kMetaCreatePalette = 0x00F7, kMetaSetBkMode = 0x0102,
    kMetaSetMapMode = 0x0103, kMetaSetPolyFillMode = 0x0106, kMetaRestoreDc = 0x0127,
    kMetaSelectObject = 0x012D, kMetaDibCreatePatternBrush = 0x0142, kMetaDeleteObject = 0x01F0,
    kMetaCreatePatternBrush = 0x01F9, kMetaSetWindowOrg = 0x020B, kMetaSetWindowExt = 0x020C,
    kMetaLineTo = 0x0213, kMetaMoveTo = 0x0214, kMetaCreatePenIndirect = 0x02FA,
    kMetaCreateFontIndirect = 0x02FB, kMetaCreateBrushIndirect = 0x02FC, kMetaPolygon = 0x0324,
    kMetaPolyline = 0x0325, kMetaEllipse = 0x0418, kMetaRectangle = 0x041B, kMetaPolyPolygon = 0x0538,
    kMetaRoundRect = 0x061C, kMetaCreateRegion = 0x06FF, kMetaArc = 0x0817, kMetaPie = 0x081A,
    kMetaChord = 0x0830,
};

// Stock objects are selected by index with the top bit set.
constexpr std::uint32_t kStockObject = 0x80000000;
// The player strips the top bit and switches on the rest, so kNullBrush, 0x80000005, becomes case
// 5, an invisible brush. The unsigned underlying type is what lets the enum hold the top bit.
enum StockObject : std::uint32_t {
    kWhiteBrush = kStockObject | 0, kNullBrush = kStockObject | 5, kBlackPen = kStockObject | 7,
    kNullPen = kStockObject | 8,
};

}  // namespace tamarell
