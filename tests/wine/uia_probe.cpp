// Reads a top-level window through UI Automation, the way a screen reader on Windows reads it:
// the window tests under Wine read the drill with this, as the Linux tests read it over AT-SPI.
//
//   uia_probe.exe TITLE
//
// Each line on stdin asks for one reading of the visible top-level window titled TITLE, which is
// printed as lines of JSON and closed by a line "end":
//   {"windows":N}                  how many visible top-level windows have the title
//   {"window":{...}}               the one window: title, class, client area on the screen, and
//                                  whether it is the foreground window
//   {"element":{...}}              each element in it, depth first (its children at depth 1):
//                                  control type, name, description, value, place on the
//                                  screen and whether it has the keyboard focus
//   {"error":"..."}                a call that failed, with its HRESULT
// End of input ends the program.

#include <windows.h>

#include <ole2.h>
#include <uiautomation.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>

namespace {

std::string utf8(const wchar_t *text, int length = -1)
{
    if (!text || length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    if (length < 0 && !out.empty())
        out.pop_back(); // the terminating zero
    return out;
}

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string hresult(HRESULT result)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
    return text;
}

void emit(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void error(const std::string &what, HRESULT result)
{
    emit("{\"error\":" + quoted(what + " failed: " + hresult(result)) + "}");
}

// One property as JSON: strings, booleans, integers and rectangles are what the tests read; not
// supported or empty is null, a failed call {"failed":HRESULT}, another type {"vt":TYPE}.
std::string property(IUIAutomationElement *element, PROPERTYID id)
{
    VARIANT value;
    VariantInit(&value);
    const HRESULT result = element->GetCurrentPropertyValueEx(id, TRUE, &value);
    if (FAILED(result))
        return "{\"failed\":\"" + hresult(result) + "\"}";
    std::string out = "null";
    if (value.vt == VT_BSTR) {
        out = quoted(utf8(value.bstrVal, SysStringLen(value.bstrVal)));
    } else if (value.vt == VT_BOOL) {
        out = value.boolVal ? "true" : "false";
    } else if (value.vt == VT_I4) {
        out = std::to_string(value.lVal);
    } else if (value.vt == (VT_ARRAY | VT_R8) && value.parray) {
        // a bounding rectangle: left, top, width, height on the screen
        double *numbers = nullptr;
        LONG upper = -1;
        SafeArrayGetUBound(value.parray, 1, &upper);
        if (upper == 3 && SUCCEEDED(SafeArrayAccessData(value.parray, (void **)&numbers))) {
            out = "[";
            for (int i = 0; i < 4; ++i)
                out += (i ? "," : "") + std::to_string(std::lround(numbers[i]));
            out += "]";
            SafeArrayUnaccessData(value.parray);
        }
    } else if (value.vt != VT_EMPTY && value.vt != VT_UNKNOWN) {
        out = "{\"vt\":" + std::to_string(value.vt) + "}";
    }
    VariantClear(&value);
    return out;
}

std::string describe(IUIAutomationElement *element, int depth)
{
    const struct
    {
        const char *name;
        PROPERTYID id;
    } properties[] = {
        {"type", UIA_ControlTypePropertyId},
        {"name", UIA_NamePropertyId},
        {"description", UIA_FullDescriptionPropertyId},
        {"value", UIA_ValueValuePropertyId},
        {"rect", UIA_BoundingRectanglePropertyId},
        {"focus", UIA_HasKeyboardFocusPropertyId},
    };
    std::string out = "{\"depth\":" + std::to_string(depth);
    for (const auto &p : properties)
        out += std::string(",\"") + p.name + "\":" + property(element, p.id);
    return out + "}";
}

// The elements below element, depth first; bounded, as a provider could report a cycle. Each
// property is a call into the program, which answers it on its own thread: only what the tests
// read.
void walk(IUIAutomationTreeWalker *walker, IUIAutomationElement *element, int depth, int &left)
{
    IUIAutomationElement *child = nullptr;
    HRESULT result = walker->GetFirstChildElement(element, &child);
    if (FAILED(result))
        error("GetFirstChildElement", result);
    while (child && --left >= 0) {
        emit("{\"element\":" + describe(child, depth) + "}");
        walk(walker, child, depth + 1, left);
        IUIAutomationElement *next = nullptr;
        result = walker->GetNextSiblingElement(child, &next);
        if (FAILED(result))
            error("GetNextSiblingElement", result);
        child->Release();
        child = next;
    }
    if (child)
        child->Release();
}

struct Search
{
    std::wstring title;
    HWND found = nullptr;
    int count = 0;
};

BOOL CALLBACK visit(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<Search *>(data);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (IsWindowVisible(window) && search->title == title) {
        search->found = window;
        ++search->count;
    }
    return TRUE;
}

void reading(IUIAutomation *automation, const std::wstring &title)
{
    Search search {title};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    emit("{\"windows\":" + std::to_string(search.count) + "}");
    if (search.count != 1)
        return;
    HWND window = search.found;
    wchar_t name[256] = {}, kind[256] = {};
    GetWindowTextW(window, name, 256);
    GetClassNameW(window, kind, 256);
    RECT client {};
    GetClientRect(window, &client);
    POINT origin {0, 0};
    ClientToScreen(window, &origin);
    emit("{\"window\":{\"title\":" + quoted(utf8(name)) + ",\"class\":" + quoted(utf8(kind))
        + ",\"client\":[" + std::to_string(origin.x) + "," + std::to_string(origin.y) + ","
        + std::to_string(client.right - client.left) + ","
        + std::to_string(client.bottom - client.top)
        + "],\"foreground\":" + (GetForegroundWindow() == window ? "true" : "false") + "}}");

    IUIAutomationElement *root = nullptr;
    HRESULT result = automation->ElementFromHandle(window, &root);
    if (FAILED(result) || !root) {
        error("ElementFromHandle", result);
        return;
    }
    // Wine has no ready walker of the raw view (E_NOTIMPL): one made with the true condition
    // walks the same view.
    IUIAutomationCondition *every = nullptr;
    IUIAutomationTreeWalker *walker = nullptr;
    result = automation->CreateTrueCondition(&every);
    if (SUCCEEDED(result))
        result = automation->CreateTreeWalker(every, &walker);
    if (SUCCEEDED(result) && walker) {
        int left = 200;
        walk(walker, root, 1, left);
        walker->Release();
    } else {
        error("CreateTreeWalker", result);
    }
    if (every)
        every->Release();
    root->Release();
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        std::fputs("usage: uia_probe.exe TITLE\n", stderr);
        return 2;
    }
    const std::wstring title = argv[1];
    // lines end in \n alone, as the runner reads them
    _setmode(_fileno(stdout), _O_BINARY);
    HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(result)) {
        error("CoInitializeEx", result);
        return 1;
    }
    IUIAutomation *automation = nullptr;
    result = CoCreateInstance(CLSID_CUIAutomation, nullptr, CLSCTX_INPROC_SERVER, IID_IUIAutomation,
        reinterpret_cast<void **>(&automation));
    if (FAILED(result) || !automation) {
        error("CoCreateInstance(CUIAutomation)", result);
        emit("end");
        std::fflush(stdout);
        return 1;
    }
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        reading(automation, title);
        emit("end");
        std::fflush(stdout);
    }
    automation->Release();
    CoUninitialize();
    return 0;
}
