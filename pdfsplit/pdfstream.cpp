/*
 * Turns raw stream bytes into decoded data for the streams the splitter parses. decodeStream
 * reduces /Filter and /DecodeParms to at most one filter and copies unfiltered data as it is.
 * Flate data goes through inflateData under an output cap, and then unpredictPng undoes PNG
 * predictors when /Predictor asks for them. Broken data comes back as Damaged and filters or
 * predictors it does not handle as Unsupported, each with a reason in why.
 */
#include "pdfsplit/pdfstream.h"

#include <cstring>
#include <memory>
#include <zlib.h>

namespace pdf {

static bool inflateData(QByteArrayView in, QByteArray& out, QString* why) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) {
        *why = QStringLiteral("zlib could not start");
        return false;
    }
    out.clear();
    // Not on the stack: a worker's is small.
    constexpr qsizetype kChunk = 65536;
    const std::unique_ptr<char[]> chunk = std::make_unique_for_overwrite<char[]>(kChunk);
    qsizetype pos = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // Input reaches zlib in slices of at most 2^30 bytes, because avail_in is a 32-bit count.
        // A new slice is given only once the last one is used up.
        if (zs.avail_in == 0 && pos < in.size()) {
            const qsizetype take = std::min<qsizetype>(in.size() - pos, 1 << 30);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + pos));
            zs.avail_in = uInt(take);
            pos += take;
        }
        zs.next_out = reinterpret_cast<Bytef*>(chunk.get());
        zs.avail_out = uInt(kChunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = kChunk - qsizetype(zs.avail_out);
        // The cap is checked before each append, so output stops at kMaxDecodedSize however small
        // the compressed input is.
        if (out.size() + produced > kMaxDecodedSize) {
            inflateEnd(&zs);
            *why = QStringLiteral("a compressed stream is too large");
            return false;
        }
        out.append(chunk.get(), produced);
        if (rc == Z_STREAM_END)
            break;
        // Z_BUF_ERROR with no input left means zlib could make no progress, and the data so far
        // counts as success.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && pos >= in.size()) {
            // Input ended without the end mark (a missing checksum is common); keep what came.
            break;
        }
        if (rc != Z_OK) {
            inflateEnd(&zs);
            *why = QStringLiteral("a compressed stream is corrupt");
            return false;
        }
    }
    inflateEnd(&zs);
    return true;
}

static bool unpredictPng(QByteArray& data, qint64 columns, qint64 colors, qint64 bits,
                         QString* why) {
    // Parameters outside these ranges are refused before any size is computed from them.
    if (columns < 1 || columns > 1 << 20 || colors < 1 || colors > 32 || bits < 1 || bits > 16) {
        *why = QStringLiteral("unusable predictor parameters");
        return false;
    }
    // bpp is the byte distance to the same byte of the previous pixel, at least 1: 3 colors of 16
    // bits give 6, and 1 color of 4 bits gives 1. With 5 columns of 1 color at 8 bits, rowBytes is
    // 5 and each row takes 6 bytes with its filter byte.
    const qsizetype bpp = std::max<qsizetype>(1, (colors * bits + 7) / 8);
    const qsizetype rowBytes = (columns * colors * bits + 7) / 8;
    const qsizetype stride = rowBytes + 1;
    // A trailing partial row is dropped.
    const qsizetype rows = data.size() / stride;
    QByteArray out(rows * rowBytes, '\0');
    // The row above the first reads as all zeros. Afterwards up points at the row just decoded in
    // out.
    QByteArray prev(rowBytes, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    const auto* up = reinterpret_cast<const unsigned char*>(prev.constData());
    for (qsizetype r = 0; r < rows; ++r) {
        const unsigned char filter = in[r * stride];
        const unsigned char* src = in + r * stride + 1;
        unsigned char* dst = o + r * rowBytes;
        for (qsizetype i = 0; i < rowBytes; ++i) {
            const int a = i >= bpp ? dst[i - bpp] : 0;
            const int b = up[i];
            const int c = i >= bpp ? up[i - bpp] : 0;
            int v = src[i];
            switch (filter) {
            case 0:
                break;
            case 1:
                v += a;
                break;
            case 2:
                v += b;
                break;
            case 3:
                v += (a + b) / 2;
                break;
            // Paeth takes whichever of left, up and upper-left lies nearest to a + b - c,
            // preferring left and then up on ties. a=10, b=20, c=5 give p=25 and distances 15, 5
            // and 20, so up.
            case 4: {
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                v += (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default:
                *why = QStringLiteral("unknown PNG predictor %1").arg(filter);
                return false;
            }
            // Sums wrap modulo 256 through the cast.
            dst[i] = static_cast<unsigned char>(v);
        }
        up = dst;
    }
    data = std::move(out);
    return true;
}

static qint64 intOr(const Object* dict, QByteArrayView key, qint64 fallback) {
    if (!dict || !dict->isDict())
        return fallback;
    const Object* v = dict->get(key);
    return v && v->kind == Object::Kind::Int ? v->num : fallback;
}

DecodeStatus decodeStream(const Object& dict, QByteArrayView raw, QByteArray& out, QString* why) {
    const Object* filter = dict.get("Filter");
    const Object* parms = dict.get("DecodeParms");
    if (filter && filter->kind == Object::Kind::Array) {
        if (filter->items.empty()) {
            filter = nullptr;
        } else if (filter->items.size() == 1) {
            // A one-element filter array counts as its single filter, with the first /DecodeParms
            // entry to match.
            filter = &filter->items[0];
            if (parms && parms->kind == Object::Kind::Array)
                parms = parms->items.empty() ? nullptr : &parms->items[0];
        } else {
            *why = QStringLiteral("a stream with more than one filter");
            return DecodeStatus::Unsupported;
        }
    }
    if (!filter || filter->kind == Object::Kind::Null) {
        out = raw.toByteArray();
        return DecodeStatus::Ok;
    }
    if (!filter->isName("FlateDecode") && !filter->isName("Fl")) {
        *why =
            QStringLiteral("a stream compressed with /%1").arg(QString::fromLatin1(filter->name));
        return DecodeStatus::Unsupported;
    }
    if (!inflateData(raw, out, why))
        return DecodeStatus::Damaged;
    // A missing /DecodeParms or /Predictor means 1, no prediction.
    const qint64 predictor = intOr(parms, "Predictor", 1);
    if (predictor == 1)
        return DecodeStatus::Ok;
    // Values 10 to 15 all mean PNG prediction, with each row's own filter byte choosing the
    // filter. Any other predictor is unsupported.
    if (predictor >= 10 && predictor <= 15) {
        if (!unpredictPng(out, intOr(parms, "Columns", 1), intOr(parms, "Colors", 1),
                          intOr(parms, "BitsPerComponent", 8), why))
            return DecodeStatus::Damaged;
        return DecodeStatus::Ok;
    }
    *why = QStringLiteral("predictor %1").arg(predictor);
    return DecodeStatus::Unsupported;
}

} // namespace pdf
