// The Windows desktop, through the Win32 API alone, as a user's desktop
// would drive the program: the same code on a Windows host and under Wine.
#include "core/desktop.h"

#include <windows.h>

#include <thread>

namespace drive {
namespace {

std::string narrow(const std::wstring &text)
{
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

HWND hwnd_of(WindowHandle window) { return reinterpret_cast<HWND>(window); }

std::wstring title_text(HWND window)
{
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    return title;
}

// How the client area is read: the window's own drawing, else the screen
// where it lies.
enum class Capture { print_window, screen_copy };
const char *name_of(Capture method)
{
    return method == Capture::print_window ? "PrintWindow of the client area"
                                           : "BitBlt from the screen at the client area";
}

std::optional<Image> read_client(HWND window, Capture method)
{
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0) return std::nullopt;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::optional<Image> image;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        bool ok = false;
        if (method == Capture::print_window) {
            constexpr UINT render_full_content = 0x2;  // PW_RENDERFULLCONTENT, Windows 8.1 on
            ok = PrintWindow(window, memory, PW_CLIENTONLY | render_full_content) != 0;
        } else {
            POINT origin{0, 0};
            ClientToScreen(window, &origin);
            ok = BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY) != 0;
        }
        GdiFlush();
        if (ok) {
            Image read{width, height, {}};
            const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            read.pixels.reserve(count);
            const auto *bgra = static_cast<const std::uint8_t *>(bits);
            for (std::size_t i = 0; i < count; ++i) read.pixels.push_back({bgra[i * 4 + 2], bgra[i * 4 + 1], bgra[i * 4]});
            image = std::move(read);
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return image;
}

WORD virtual_key_of(Key key)
{
    switch (key) {
    case Key::escape: return VK_ESCAPE;
    case Key::f12: return VK_F12;
    case Key::control: return VK_CONTROL;
    }
    fail("a key the desktop has no virtual key for");
}

void bring_to_front(HWND window)
{
    const auto deadline = Clock::now() + 3s;
    while (GetForegroundWindow() != window) {
        if (Clock::now() > deadline) {
            fail("the window could not be brought to the foreground, so keys cannot reach it (the foreground "
                 "window is \"" + narrow(title_text(GetForegroundWindow())) + "\")");
        }
        // Windows lets a process set the foreground window only if it had
        // the last input event or joins the input of the thread that has
        // the foreground (SetForegroundWindow's remarks): do both.
        INPUT nudge{};
        nudge.type = INPUT_MOUSE;
        nudge.mi.dwFlags = MOUSEEVENTF_MOVE;  // by 0, 0: the pointer stays
        SendInput(1, &nudge, sizeof(nudge));
        const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
        const DWORD self = GetCurrentThreadId();
        const bool attached = foreground && foreground != self && AttachThreadInput(self, foreground, TRUE);
        SetForegroundWindow(window);
        if (attached) AttachThreadInput(self, foreground, FALSE);
        std::this_thread::sleep_for(50ms);
    }
}

// The visible top-level windows of which KEEP holds.
template <typename Keep>
std::vector<WindowHandle> visible_windows(const Keep &keep)
{
    struct Search {
        const Keep &keep;
        std::vector<WindowHandle> found;
    } search{keep, {}};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto &s = *reinterpret_cast<Search *>(param);
            if (IsWindowVisible(window) && s.keep(window)) s.found.push_back(reinterpret_cast<WindowHandle>(window));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class Win32Desktop : public Desktop {
public:
    std::string name() const override { return "the Windows desktop"; }

    std::vector<WindowHandle> windows_of(const Program &program) override
    {
        const auto pid = static_cast<DWORD>(program.pid());
        return visible_windows([&](HWND window) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            return owner == pid;
        });
    }

    std::vector<WindowHandle> windows_titled(const std::string &title) override
    {
        return visible_windows([&](HWND window) { return narrow(title_text(window)) == title; });
    }

    std::string title_of(WindowHandle window) override { return narrow(title_text(hwnd_of(window))); }

    bool is_open(WindowHandle window) override { return IsWindow(hwnd_of(window)) && IsWindowVisible(hwnd_of(window)); }

    WindowShape shape_of(WindowHandle window) override
    {
        RECT client{};
        GetClientRect(hwnd_of(window), &client);
        POINT corner{0, 0};
        ClientToScreen(hwnd_of(window), &corner);
        WindowShape shape{client.right, client.bottom, corner.x, corner.y, {}};
        const LONG_PTR style = GetWindowLongPtrW(hwnd_of(window), GWL_STYLE);
        if (style & WS_THICKFRAME) shape.resizable = "a sizing border (WS_THICKFRAME)";
        if (style & WS_MAXIMIZEBOX) {
            shape.resizable += (shape.resizable.empty() ? "" : " and ") + std::string("a maximize button (WS_MAXIMIZEBOX)");
        }
        return shape;
    }

    // The first method that gives more than one colour: one colour only is a
    // window not drawn yet, or pixels Windows does not give (some desktops
    // for an OpenGL window). Given none, the method names what each gave.
    std::optional<Image> capture(WindowHandle window) override
    {
        std::string tried;
        for (Capture method : {Capture::print_window, Capture::screen_copy}) {
            auto image = read_client(hwnd_of(window), method);
            if (image && !image->uniform()) {
                method_ = name_of(method);
                return image;
            }
            tried += (tried.empty() ? "" : "; ") + std::string(name_of(method)) + ": " +
                     (image ? "one colour only, " + to_string(image->pixels.front()) : std::string("it failed"));
        }
        method_ = tried;
        return std::nullopt;
    }

    std::optional<Rgb> pixel(WindowHandle window, int x, int y) override
    {
        HDC dc = GetDC(hwnd_of(window));
        const COLORREF colour = dc ? GetPixel(dc, x, y) : CLR_INVALID;
        if (dc) ReleaseDC(hwnd_of(window), dc);
        if (colour == CLR_INVALID) return std::nullopt;
        return Rgb{GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    }

    std::string capture_method() const override { return method_; }

    // PrintWindow reads a window wherever it lies.
    bool wholly_on_screen(WindowHandle) override { return true; }

    std::optional<std::size_t> frames_presented(WindowHandle) override { return std::nullopt; }

    // A message sent to another thread's window waits until that thread
    // looks at its queue: GLFW does so once a frame, in a loop that ends with
    // the first look that finds nothing posted. While other messages wait
    // there the loop looks again at once, and takes the next one sent too
    // (a program at 45 frames a second was counted at 83 under Wine on a
    // busy machine), so the looks that come within one poll count as one
    // frame: closer than 10 ms, which no program at up to 70 frames a second
    // comes to between frames.
    bool frame_rate_counts_frames_alone() const override { return false; }
    std::optional<double> frame_rate(WindowHandle window, Millis over) override
    {
        constexpr Millis one_poll{10};
        const auto start = Clock::now();
        std::size_t frames = 0;
        std::optional<Clock::time_point> counted;
        while (Clock::now() - start < over) {
            DWORD_PTR ignored = 0;
            if (!SendMessageTimeoutW(hwnd_of(window), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored)) return std::nullopt;
            const auto taken = Clock::now();
            if (!counted || taken - *counted >= one_poll) {
                ++frames;
                counted = taken;
            }
        }
        return static_cast<double>(frames) / std::chrono::duration<double>(Clock::now() - start).count();
    }

    // Key events as a keyboard makes them (virtual key and scan code), held
    // for a few frames so the program sees the press in a frame of its own,
    // and left released as long: a release and the next press inside one
    // frame read as the key held on (F12 twice then took one screenshot).
    void press(WindowHandle window, const std::vector<Key> &keys) override
    {
        bring_to_front(hwnd_of(window));
        auto send = [](Key key, bool up) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = virtual_key_of(key);
            input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(input.ki.wVk, MAPVK_VK_TO_VSC));
            input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            if (SendInput(1, &input, sizeof(input)) != 1) {
                fail("SendInput refused a key: Windows error " + std::to_string(GetLastError()));
            }
        };
        for (Key key : keys) {
            send(key, false);
            std::this_thread::sleep_for(30ms);
        }
        std::this_thread::sleep_for(70ms);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) send(*key, true);
        std::this_thread::sleep_for(70ms);
    }

    void close(WindowHandle window) override
    {
        if (!PostMessageW(hwnd_of(window), WM_SYSCOMMAND, SC_CLOSE, 0)) {
            fail("the close request was refused: Windows error " + std::to_string(GetLastError()));
        }
    }

    std::string logged_path(const std::filesystem::path &folder) const override
    {
        return utf8_of(std::filesystem::absolute(folder));
    }

private:
    std::string method_ = "none yet";
};

}  // namespace

std::unique_ptr<Desktop> open_desktop(const std::string &, Millis) { return std::make_unique<Win32Desktop>(); }

std::string utf8_of(const std::filesystem::path &path) { return narrow(path.native()); }

std::filesystem::path path_of_utf8(const std::string &text)
{
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// The desktop cannot be lost here: nothing to do.
void on_desktop_lost(LostDesktop) {}

}  // namespace drive
