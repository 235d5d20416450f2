/*
 * Decodes pictures from files or from memory into graphics, cuts them into cells, and remembers
 * where each graphic came from so its pixels can be loaded again later. Each loader decodes with
 * LoadedPicture. It then builds either one graphic through CreateGraphicFromImages, which creates
 * the handle and transfers the whole picture, or cells through CreateDivGraphFromGraphImage, which
 * derives cells from a whole graphic and then deletes that whole graphic. The loaders then attach
 * a reference-counted FileRecord holding an absolute path or a copy of the bytes.
 * RestoreGraphicsFromFiles walks the graphic table, decodes each recorded source and transfers
 * each graphic's rectangle back into it.
 */
#include "graphics/load_graphic.h"

#include <cstring>
#include <string>

#include "core/log.h"
#include "core/main_window.h"
#include "core/runtime_text.h"
#include "file/stream_functions.h"
#include "graphics/draw_settings.h"
#include "graphics/graphic_handles.h"
#include "graphics/device_start.h"
#include "image/image_decoders.h"
#include "qr.h"

namespace qr::graphics {
namespace {

// Owns a decoded picture and its optional alpha picture. Each Load frees what was held before, and
// the destructor frees the rest.
struct LoadedPicture {
  image::BaseImage image{};
  image::BaseImage alpha{};
  bool hasAlpha = false;

  ~LoadedPicture() { Free(); }
  void Free() {
    image::FreeImagePixels(&image);
    if (hasAlpha) image::FreeImagePixels(&alpha);
    hasAlpha = false;
  }
  bool Load(const char* path, int mirror) {
    Free();
    int r = image::LoadImageWithAlpha(path, nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, mirror);
    // A result of 0 means an alpha picture came too; any non-negative result counts as decoded.
    hasAlpha = r == 0;
    return r >= 0;
  }
  bool Load(const void* memory, size_t size, int mirror) {
    Free();
    int r = image::LoadImageWithAlpha(nullptr, memory, size, 1, nullptr, 0, 0, &image, &alpha, mirror);
    hasAlpha = r == 0;
    return r >= 0;
  }
  // From where the record says: a file, or the bytes it keeps.
  bool Load(const FileRecord& record, int mirror) {
    // A nonzero memorySize means path holds that many image bytes rather than a name.
    return record.memorySize ? Load(record.path, record.memorySize, mirror) : Load(record.path, mirror);
  }
};

// Whether the last character is a separator. In Shift-JIS two-byte characters may end in 0x5C
// (as in "表"), so the scan steps over pairs; in UTF-8 no byte of a character is a separator.
bool EndsWithSeparator(const std::string& path) {
  // An empty string gives false, so FullPath adds a separator.
  bool separator = false;
  for (size_t i = 0; i < path.size(); ++i) {
    separator = path[i] == '/' || path[i] == '\\';
    if (core::IsDoubleByteLead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) ++i;
  }
  return separator;
}

// A path the program gave, made absolute against the current directory so that a later restore
// finds the file wherever the program has moved since.
std::string FullPath(const char* path) {
  // Only a leading slash or backslash marks a path as absolute. Anything else gets the current
  // directory put in front, plus a backslash when the directory lacks one.
  if (path[0] == '/' || path[0] == '\\') return path;
  char buffer[260] = {};
  file::Streams().GetDirectory(buffer);
  std::string directory = buffer;
  if (!EndsWithSeparator(directory)) directory += '\\';
  return directory + path;
}

}  // namespace

int CreateGraphicFromImages(image::BaseImage* picture, image::BaseImage* alphaImage, int creationFlag,
                            int mirror) {
  (void)creationFlag;  // graphic creation takes no flags
  (void)mirror;        // pictures are mirrored when they are decoded
  CreationSettings& c = Creation();
  image::UpdateSpareMask(&picture->format);
  if (alphaImage) image::UpdateSpareMask(&alphaImage->format);

  // With colour blending, transparent pixels take their opaque neighbours' colour so that
  // filtering does not bleed the key colour in.
  image::BaseImage blended{};
  image::BaseImage* source = picture;
  // If the ARGB8 copy cannot be allocated, the picture is used as it is. Each pixel not of the key
  // colour copies its colour, top byte cleared, into any 4-neighbour that still has the key
  // colour. A pixel written this way no longer matches the key, so it is not overwritten again,
  // and it spreads its colour further when the scan reaches it.
  if (c.colourBlending && image::AllocArgb8ImagePixels(picture->width, picture->height, &blended) == 0) {
    image::PixelConversion conversion;
    conversion.destPixels = blended.pixels;
    conversion.destPitch = blended.pitch;
    conversion.destFormat = &blended.format;
    conversion.sourcePixels = picture->pixels;
    conversion.sourcePitch = picture->pitch;
    conversion.sourceFormat = &picture->format;
    conversion.right = picture->width;
    conversion.bottom = picture->height;
    conversion.keyToAlpha = 1;
    conversion.keyColor = c.transparentColour;
    image::ConvertPixels(conversion);
    auto at = [&](int x, int y) { return reinterpret_cast<uint32_t*>(blended.pixels + size_t(y) * size_t(blended.pitch)) + x; };
    const uint32_t key = c.transparentColour & 0xFFFFFF;
    for (int y = 0; y < blended.height; ++y) {
      for (int x = 0; x < blended.width; ++x) {
        uint32_t p = *at(x, y);
        if ((p & 0xFFFFFF) == key) continue;
        const int dx[4] = {-1, 0, 1, 0}, dy[4] = {0, -1, 0, 1};
        for (int k = 0; k < 4; ++k) {
          int nx = x + dx[k], ny = y + dy[k];
          if (nx < 0 || ny < 0 || nx >= blended.width || ny >= blended.height) continue;
          if ((*at(nx, ny) & 0xFFFFFF) == key) *at(nx, ny) = p & 0xFFFFFF;
        }
      }
    }
    source = &blended;
  }

  uint32_t savedKey = c.transparentColour;
  // With top-left transparency, the key becomes the colour of pixel (0, 0) of the picture actually
  // uploaded, for this creation and transfer only. The configured key is put back afterwards, so
  // later loads see it unchanged.
  if (c.topLeftTransparent) {
    int r = 0, g = 0, b = 0;
    image::ReadImagePixel(source, 0, 0, &r, &g, &b, nullptr);
    c.transparentColour = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
  }
  int handle = CreateGraphicForImage(source, alphaImage);
  // A graphic whose transfer fails is deleted, so callers get -1 rather than an empty graphic.
  if (handle != -1 &&
      TransferImageToGraphic(handle, source, alphaImage, TransferRect{0, 0, source->width, source->height},
                             0, 0, 0, nullptr) != 0) {
    DeleteGraphicHandle(handle);
    handle = -1;
  }
  c.transparentColour = savedKey;
  if (source == &blended) image::FreeImagePixels(&blended);
  return handle;
}

int CreateDivGraphFromGraphImage(image::BaseImage* picture, image::BaseImage* alphaImage, int count,
                                 int columns, int rows, int cellWidth, int cellHeight, int* handles,
                                 int creationFlag, int mirror) {
  // handles may be null only when no cells are asked for.
  if (!handles && count > 0) return -1;
  int whole = CreateGraphicFromImages(picture, alphaImage, creationFlag, mirror);
  if (whole == -1) return -1;
  int made = 0;
  int y = 0;
  for (int row = 0; made < count && row < rows; ++row, y += cellHeight) {
    // Mirrored pictures take each row right to left. With 4 columns of width 32, x runs 96, 64,
    // 32, 0, so the first cell of the row is the rightmost.
    int x = mirror ? (columns - 1) * cellWidth : 0;
    for (int column = 0; made < count && column < columns; ++column) {
      int cell = DeriveGraphic(x, y, cellWidth, cellHeight, whole);
      if (cell == -1) {
        qr::core::WriteOwnLog("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
        // On failure, every cell made so far and the whole graphic are deleted.
        for (int i = 0; i < made; ++i) DeleteGraphicHandle(handles[i]);
        DeleteGraphicHandle(whole);
        return -1;
      }
      handles[made++] = cell;
      x += mirror ? -cellWidth : cellWidth;
    }
  }
  // Only the whole graphic's handle goes; the cells keep the shared image. Cells stop at count or
  // at columns times rows, whichever comes first, and the rest of handles is left unwritten.
  DeleteGraphicHandle(whole);
  return 0;
}

int RememberGraphicFile(int graphic, const char* path, int source) {
  GraphicRecord* g = GetGraphic(graphic);
  if (!g) return -1;
  // The graphic's reference to its previous record is dropped, and the record is freed with its
  // last reference.
  if (g->file && --g->file->refCount == 0) FreeMemory(g->file);
  g->file = nullptr;
  if (path) {
    std::string full = FullPath(path);
    // path[1] already leaves room for the terminating NUL, so the extra length is the string's
    // size.
    auto* record = static_cast<FileRecord*>(AllocMemory(sizeof(FileRecord) + full.size(), "", 0));
    if (!record) return qr::core::WriteOwnLog("転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n");
    record->refCount = 1;
    record->memorySize = 0;
    std::memcpy(record->path, full.c_str(), full.size() + 1);
    g->file = record;
  } else if (GraphicRecord* from = GetGraphic(source)) {
    g->file = from->file;
    if (g->file) ++g->file->refCount;
  }
  return 0;
}

int RememberGraphicMemory(const int* handles, int count, const void* image, size_t size) {
  auto* record = static_cast<FileRecord*>(AllocMemory(sizeof(FileRecord) + size, "", 0));
  if (!record) return qr::core::WriteOwnLog("転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n");
  // The count starts at 0 and rises once for each handle that names a graphic. If none does, the
  // copy is freed at once.
  record->refCount = 0;
  record->memorySize = size;
  std::memcpy(record->path, image, size);
  for (int i = 0; i < count; ++i) {
    GraphicRecord* g = GetGraphic(handles[i]);
    if (!g) continue;
    if (g->file && --g->file->refCount == 0) FreeMemory(g->file);
    g->file = record;
    ++record->refCount;
  }
  if (record->refCount == 0) FreeMemory(record);
  return 0;
}

void RestoreGraphicsFromFiles() {
  qr::core::WriteOwnLog("グラフィックを復帰します\n");
  LoadedPicture picture;
  const FileRecord* loadedRecord = nullptr;
  int loadedMirror = -1;
  bool loaded = false;
  auto& table = GraphicTable();
  for (int slot = 0; slot < table.UsedEnd(); ++slot) {
    auto* g = static_cast<GraphicRecord*>(table.At(slot));
    if (!g || !g->file) continue;
    // Cells of one file follow one another: decode it once for all of them.
    if (!loaded || loadedMirror != g->mirrored || loadedRecord != g->file) {
      loaded = picture.Load(*g->file, g->mirrored);
      loadedRecord = g->file;
      loadedMirror = g->mirrored;
      if (!loaded) continue;
    }
    image::BaseImage* alpha = picture.hasAlpha ? &picture.alpha : nullptr;
    TransferImageToGraphic(g->handle, &picture.image, alpha,
                           TransferRect{g->fileX, g->fileY, g->fileX + g->width, g->fileY + g->height}, 0, 0,
                           g->mirrored, nullptr);
  }
}

}  // namespace qr::graphics

using namespace qr::graphics;

int LoadGraphic(const char* path, int flag) {
  if (!Device().ready || !path) return -1;
  qr::core::WaitWhileInactive();
  LoadedPicture picture;
  if (picture.Load(path, 0)) {
    // !flag is passed as the creation flag, which CreateGraphicFromImages ignores.
    int handle = CreateGraphicFromImages(&picture.image, picture.hasAlpha ? &picture.alpha : nullptr, !flag, 0);
    RememberGraphicFile(handle, path, -1);
    return handle;
  }
  // After a failed decode, the file is opened only to tell a missing file from one that does not
  // decode.
  qr::file::StreamHandle stream = qr::file::Streams().Open(path, 0, 1, 0);
  if (!stream) {
    qr::core::WriteOwnLogFormat("グラフィックファイル %s がありません", path);
    return -1;
  }
  qr::file::Streams().Close(stream);
  // Not a picture; movies are not played, so it is reported as a picture that failed.
  qr::core::WriteOwnLogFormat("右記のグラフィックファイルのロードに失敗しました：%s \n", path);
  return -1;
}

int LoadSplitGraphic(const char* path, int count, int columns, int rows, int cellWidth, int cellHeight,
                     int* handles, int flag) {
  if (!Device().ready || !path) return -1;
  qr::core::WaitWhileInactive();
  LoadedPicture picture;
  if (!picture.Load(path, 0)) {
    qr::core::WriteOwnLogFormat("右記のグラフィックファイルのロードに失敗しました：%s", path);
    return -1;
  }
  int result = CreateDivGraphFromGraphImage(&picture.image, picture.hasAlpha ? &picture.alpha : nullptr, count,
                                            columns, rows, cellWidth, cellHeight, handles, !flag, 0);
  if (result == 0) {
    // The same cell count that CreateDivGraphFromGraphImage made; each cell gets its own record of
    // the path.
    int made = std::min(count, columns * rows);
    for (int i = 0; i < made; ++i) RememberGraphicFile(handles[i], path, -1);
  }
  return result;
}

int LoadGraphicFromMemory(const void* image, size_t size, int flag) {
  if (!Device().ready) return -1;
  if (!image || size == 0) return qr::core::WriteOwnLog("メモリ上の画像データが空です\n");
  qr::core::WaitWhileInactive();
  LoadedPicture picture;
  if (!picture.Load(image, size, 0)) return qr::core::WriteOwnLog("メモリ上の画像データのロードに失敗しました\n");
  int handle = CreateGraphicFromImages(&picture.image, picture.hasAlpha ? &picture.alpha : nullptr, !flag, 0);
  // The bytes are copied into the record, so the caller's buffer need not outlive the call.
  if (handle != -1) RememberGraphicMemory(&handle, 1, image, size);
  return handle;
}

int LoadSplitGraphicFromMemory(const void* image, size_t size, int count, int columns, int rows, int cellWidth,
                               int cellHeight, int* handles, int flag) {
  if (!Device().ready) return -1;
  if (!image || size == 0) return qr::core::WriteOwnLog("メモリ上の画像データが空です\n");
  qr::core::WaitWhileInactive();
  LoadedPicture picture;
  if (!picture.Load(image, size, 0)) return qr::core::WriteOwnLog("メモリ上の画像データのロードに失敗しました\n");
  int result = CreateDivGraphFromGraphImage(&picture.image, picture.hasAlpha ? &picture.alpha : nullptr, count,
                                            columns, rows, cellWidth, cellHeight, handles, !flag, 0);
  // All cells share one copied record, made only after every cell exists.
  if (result == 0) RememberGraphicMemory(handles, std::min(count, columns * rows), image, size);
  return result;
}
