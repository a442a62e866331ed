#include "app/plot_file.h"

#include <cerrno>

namespace {

struct FileSink {
  std::FILE* file;
  int* error;
};

void WriteToFile(void* context, const char* bytes, size_t count) {
  auto* sink = static_cast<FileSink*>(context);
  if (*sink->error != 0) return;
  if (std::fwrite(bytes, 1, count, sink->file) != count) *sink->error = errno != 0 ? errno : EIO;
}

// The view sinks live as long as the plot does.
FileSink viewSinks[PlotViewCount];

struct CopyContext {
  SvgPlotFile* file;
};

void CopyView(void* context, PlotView view, const PlotSink& out) {
  SvgPlotFile& file = *static_cast<CopyContext*>(context)->file;
  std::FILE* source = file.views[static_cast<int>(view)];
  if (file.error != 0) return;
  if (std::fflush(source) != 0 || std::fseek(source, 0, SEEK_SET) != 0) {
    file.error = errno != 0 ? errno : EIO;
    return;
  }
  static char buffer[1 << 16];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, source)) > 0)
    out.write(out.context, buffer, count);
  if (std::ferror(source) && file.error == 0) file.error = errno != 0 ? errno : EIO;
}

}  // namespace

int BeginSvgPlotFile(SvgPlotFile& file) {
  file.error = 0;
  PlotSink sinks[PlotViewCount];
  for (int v = 0; v < PlotViewCount; ++v) {
    errno = 0;
    file.views[v] = std::tmpfile();
    if (file.views[v] == nullptr) {
      int error = errno != 0 ? errno : EIO;
      AbandonSvgPlotFile(file);
      return error;
    }
    viewSinks[v] = {file.views[v], &file.error};
    sinks[v] = {&viewSinks[v], WriteToFile};
  }
  SvgBegin(file.plot, sinks);
  return 0;
}

int FinishSvgPlotFile(SvgPlotFile& file, const char* path, const char* title) {
  SvgFlushViews(file.plot);
  errno = 0;
  std::FILE* out = file.error == 0 ? std::fopen(path, "wb") : nullptr;
  if (out == nullptr) {
    if (file.error == 0) file.error = errno != 0 ? errno : EIO;
  } else {
    FileSink outSink{out, &file.error};
    CopyContext copy{&file};
    SvgFinish(file.plot, {&outSink, WriteToFile}, CopyView, &copy, title);
    errno = 0;
    if (std::fclose(out) != 0 && file.error == 0) file.error = errno != 0 ? errno : EIO;
  }
  int error = file.error;
  AbandonSvgPlotFile(file);
  return error;
}

void AbandonSvgPlotFile(SvgPlotFile& file) {
  for (std::FILE*& view : file.views) {
    if (view != nullptr) std::fclose(view);
    view = nullptr;
  }
  file.plot.state.reset();
}
