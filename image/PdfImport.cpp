#include "image/PdfImport.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <sstream>
#include <string>

#include "image/DibImage.h"
#include "platform/core/ReplaceFile.h"
#include "image/TiffFile.h"

// A sanitizer reserves address space far beyond what a process uses: no address limit then.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_PDF_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_PDF_SANITIZED 1
#endif
#endif

namespace {

// Poppler's own messages go through the library's filter, as warnings.
void PopplerMessage(const std::string& message, void*) { PrintDibMessage("PDF", 2, "%s", message.c_str()); }

void RoutePopplerMessages() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(PopplerMessage, nullptr); });
}

// A page's size in pixels at the resolution; 0 for a page without one.
double PagePixels(const poppler::page& page, int dpi, double* width = nullptr, double* height = nullptr) {
    const poppler::rectf box = page.page_rect();
    const double w = box.width() / 72.0 * dpi, h = box.height() / 72.0 * dpi;
    if (width) *width = w;
    if (height) *height = h;
    return w >= 1 && h >= 1 ? w * h : 0;
}

// One rendered page as an 8-bit grey record; false when it cannot be rendered or held.
bool RenderPage(poppler::document& document, int index, int dpi, TDibImage* record) {
    std::unique_ptr<poppler::page> page(document.create_page(index));
    if (!page) return false;
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
    if (!image.is_valid() || image.format() != poppler::image::format_gray8) return false;
    if (InitDibImage(record, image.height(), image.width(), kDibGrey) != 0) return false;
    SetDibXDpi(record, dpi);
    SetDibYDpi(record, dpi);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(GetDibRow(record, y), image.const_data() + int64_t(y) * image.bytes_per_row(), size_t(image.width()));
    return true;
}

// The pages' sizes, checked before any is rendered: every page has one within kMaxPdfPagePixels,
// and all within kMaxPdfFilePixels.
bool PagesWithinBounds(poppler::document& document, int first, int last, int dpi) {
    double total = 0;
    for (int i = first; i <= last; ++i) {
        std::unique_ptr<poppler::page> page(document.create_page(i - 1));
        double width = 0, height = 0;
        const double pixels = page ? PagePixels(*page, dpi, &width, &height) : 0;
        if (!(pixels >= 1) || pixels > double(kMaxPdfPagePixels)) {
            PrintDibMessage("PDF", 1, "Page %d of %.0f x %.0f pixels at %d dpi is empty or larger than %llu pixels", i,
                            width, height, dpi, static_cast<unsigned long long>(kMaxPdfPagePixels));
            return false;
        }
        total += pixels;
    }
    if (total > double(kMaxPdfFilePixels)) {
        PrintDibMessage("PDF", 1, "Pages of %.0f pixels in all at %d dpi, more than the %llu pixels of a file", total,
                        dpi, static_cast<unsigned long long>(kMaxPdfFilePixels));
        return false;
    }
    return true;
}

// The processor time a process has taken, in seconds; 0 when it cannot be read. Counted rather
// than the time on the clock, so that a busy machine does not stop a page that renders well.
double ProcessorSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // After the command's name in parentheses: state, then fields 4 to 13, then user and system time.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    uint64_t user = 0, system = 0;
    if (!(fields >> user >> system)) return 0;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// The resident bytes of a process; 0 when they cannot be read.
uint64_t ResidentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

// The child's side: renders and writes every page, writing one byte to `progress` after each,
// and ends without running the parent's exit handlers.
[[noreturn]] void RenderInChild(poppler::document& document, int first, int last, const std::string& path,
                                const TPdfRenderLimits& limits, int progress, pid_t parent) {
    // The renderer ends with the caller: nothing else would stop it after the caller is gone.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
    // A renderer that fails on its memory limit aborts: no core file for it.
    rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
#ifndef QV_PDF_SANITIZED
    // Without a sanitizer's reserved shadow memory, the address space bounds what the renderer can
    // take at once; the parent's watch covers the rest.
    {
        std::ifstream statm("/proc/self/statm");
        uint64_t size = 0;
        if (statm >> size) {
            const rlim_t limit = rlim_t(size * uint64_t(sysconf(_SC_PAGESIZE)) + limits.memoryBytes);
            rlimit address{limit, limit};
            setrlimit(RLIMIT_AS, &address);
        }
    }
#endif
    bool ok = false;
    if (auto file = CreateTiffFile(path)) {
        ok = true;
        for (int i = first; i <= last && ok; ++i) {
            TDibImage page;
            ok = RenderPage(document, i - 1, limits.dpi, &page) && WriteTiffPage(file.get(), &page, kTiffLzw) == 0;
            const char done = 'p';
            if (ok && write(progress, &done, 1) != 1) ok = false;
        }
        ok = CloseTiffFile(file) == 0 && ok;
    }
    _exit(ok ? 0 : 1);
}

// Renders the pages into `path` in a child process, watched for time per page, memory and the
// cancel request; true when every page was written.
bool RenderWatched(poppler::document& document, int first, int last, const std::string& path,
                   const TPdfRenderLimits& limits) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        RenderInChild(document, first, last, path, limits, pipeEnds[1], parent);
    }
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        PrintDibMessage("PDF", 1, "No process to render the pages in");
        return false;
    }
    double pageStart = ProcessorSeconds(child);
    auto pageClock = std::chrono::steady_clock::now();
    const uint64_t startBytes = ResidentBytes(child);
    const char* stopped = nullptr;
    int page = first;
    for (bool open = true; open;) {
        pollfd watch{pipeEnds[0], POLLIN, 0};
        const int ready = poll(&watch, 1, 10);
        if (ready > 0) {
            char done[64];
            const ssize_t n = read(pipeEnds[0], done, sizeof done);
            if (n > 0) {
                page += int(n);
                pageStart = ProcessorSeconds(child);
                pageClock = std::chrono::steady_clock::now();
            } else if (n == 0 || errno != EINTR) {
                open = false;  // the child has ended
            }
        }
        if (!open) break;
        if (limits.cancelled && limits.cancelled()) stopped = "cancelled";
        else if (ProcessorSeconds(child) - pageStart > limits.secondsPerPage)
            stopped = "took longer than the time a page may take";
        // A renderer stalled on a lock another thread held at the fork takes no processor time.
        else if (std::chrono::duration<double>(std::chrono::steady_clock::now() - pageClock).count() >
                 limits.waitSecondsPerPage)
            stopped = "waited longer than a page may wait";
        else if (const uint64_t bytes = ResidentBytes(child); bytes > startBytes && bytes - startBytes > limits.memoryBytes)
            stopped = "took more memory than a page may take";
        if (stopped) {
            kill(child, SIGKILL);
            break;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (stopped) {
        PrintDibMessage("PDF", 1, "Rendering of page %d %s", page, stopped);
        return false;
    }
#ifndef QV_PDF_SANITIZED
    // The renderer aborts when an allocation passes its address-space limit.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) {
        PrintDibMessage("PDF", 1, "Rendering of page %d took more memory than a page may take", page);
        return false;
    }
#endif
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        PrintDibMessage("PDF", 1, "Page %d could not be rendered or written", page);
        return false;
    }
    return true;
}

// One conversion at a time: the renderer forks with no other thread of this library inside
// poppler. A call made while the same thread converts (from events handled while it waits on a
// page) is refused: it would wait on itself.
std::mutex g_conversionLock;
std::atomic<std::thread::id> g_conversionOwner{};

class CConversionLock {
public:
    CConversionLock() {
        if (g_conversionOwner.load() == std::this_thread::get_id()) return;
        m_lock = std::unique_lock<std::mutex>(g_conversionLock);
        g_conversionOwner.store(std::this_thread::get_id());
    }
    ~CConversionLock() {
        if (m_lock.owns_lock()) g_conversionOwner.store(std::thread::id());
    }
    CConversionLock(const CConversionLock&) = delete;
    CConversionLock& operator=(const CConversionLock&) = delete;
    bool Held() const { return m_lock.owns_lock(); }

private:
    std::unique_lock<std::mutex> m_lock;
};

}  // namespace

int ConvertPdfToTiff(const std::string& pdfPath, const std::string& tiffPath, int firstPage, int lastPage,
                     const TPdfRenderLimits& limits) {
    RoutePopplerMessages();
    const CConversionLock lock;
    if (!lock.Held()) return -1;
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdfPath));
    if (!document || document->is_locked() || document->pages() < 1) return -1;
    const int pages = document->pages();
    if (lastPage == 0) lastPage = pages;
    if (firstPage < 1 || firstPage > lastPage || lastPage > pages) return -1;
    if (limits.dpi < kMinPdfDpi || limits.dpi > kMaxPdfDpi) return -1;
    if (!PagesWithinBounds(*document, firstPage, lastPage, limits.dpi)) return -1;
    // Written beside the target and renamed over it once every page is in.
    SetTiffSoftware("KESTO");
    const bool written = ReplaceFileWith(tiffPath, [&](const std::string& temporary) {
        return RenderWatched(*document, firstPage, lastPage, temporary, limits);
    });
    return written ? 0 : -1;
}

int CountPdfPages(const std::string& pdfPath) {
    RoutePopplerMessages();
    const CConversionLock lock;
    if (!lock.Held()) return -1;
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdfPath));
    if (!document || document->is_locked() || document->pages() < 1) return -1;
    return document->pages();
}
