#include "pagescreenreader.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using emscripten::val;

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

val document()
{
    return val::global("document");
}

// What an element was last told of its control: every event looks at every control, and most
// change nothing, which then costs the page nothing either.
struct Told
{
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<bool> shown;
    std::optional<QRect> place;
};

// What the page holds for one window: an element for each control, the two live regions taking
// turns, so that the same words said twice in a row are news to a screen reader both times.
struct Page
{
    QPointer<QWidget> window;
    QPointer<QWidget> waiting; // a window shown, whose elements come once it is first drawn
    // each control other than the box, with its element; a control goes before its window does
    struct Mirror
    {
        QPointer<QWidget> control;
        val element;
        Told told;
    };
    std::vector<Mirror> mirrors;
    std::vector<val> regions;
    int nextRegion = 0;
    double lastKey = -1e9; // when the last key went down or up, in the page's time
    bool composing = false; // an input method is composing in the toolkit's input
    val input = val::undefined(); // that input, once found
    Told inputTold;
    // controls hidden, whose elements go a moment later
    struct Hiding
    {
        QPointer<QWidget> control;
        val element;
    };
    std::vector<Hiding> hiding;
};

Page &page()
{
    static Page page;
    return page;
}

QAccessible::UpdateHandler passOn = nullptr;

// The input the toolkit types through, with the input method: what has the page's focus while a
// pupil types into the box. The toolkit makes one for the whole run. Nothing typed there is
// remembered or corrected; Enter goes on to 判定.
val toolkitInput()
{
    Page &p = page();
    if (!p.input.isUndefined())
        return p.input;
    const val inputs = document().call<val>("querySelectorAll", std::string("input"));
    const int count = inputs["length"].as<int>();
    for (int i = 0; i < count; ++i) {
        val input = inputs.call<val>("item", i);
        if (input["data-qinputcontext"].isUndefined())
            continue;
        for (const char *type : {"compositionstart", "compositionend"})
            input.call<void>(
                "addEventListener", std::string(type), val::module_property("velmorandComposing"));
        input.call<void>("setAttribute", std::string("enterkeyhint"), std::string("next"));
        input.call<void>("setAttribute", std::string("autocomplete"), std::string("off"));
        input.call<void>("setAttribute", std::string("autocorrect"), std::string("off"));
        input.call<void>("setAttribute", std::string("autocapitalize"), std::string("off"));
        input.call<void>("setAttribute", std::string("spellcheck"), std::string("false"));
        p.input = input;
        return input;
    }
    return val::undefined();
}

// Where the toolkit keeps the window's layer for screen readers: inside the window's element, so
// that the keys pressed on an element there reach the window.
val windowLayer()
{
    const val host = document().call<val>("getElementById", std::string("qt-shadow-container"));
    if (host.isNull() || host["shadowRoot"].isNull())
        return val::undefined();
    const val layer
        = host["shadowRoot"].call<val>("querySelector", std::string(".qt-window-a11y-container"));
    return layer.isNull() ? val::undefined() : layer;
}

// once, before the first words they are to say
void makeLiveRegions()
{
    if (!page().regions.empty())
        return;
    for (int i = 0; i < 2; ++i) {
        val region = document().call<val>("createElement", std::string("div"));
        region.call<void>("setAttribute", std::string("aria-live"), std::string("assertive"));
        region.call<void>("setAttribute", std::string("aria-atomic"), std::string("true"));
        region.call<void>("setAttribute", std::string("class"), std::string("spoken"));
        document()["body"].call<void>("appendChild", region);
        page().regions.push_back(region);
    }
}

void say(const QString &text)
{
    makeLiveRegions();
    Page &p = page();
    p.regions[1 - p.nextRegion].set("textContent", std::string());
    p.regions[p.nextRegion].set("textContent", utf8(text));
    p.nextRegion = 1 - p.nextRegion;
}

// A control hidden leaves the page a moment later: hidden at once, the element that had the focus
// goes before the focus event for the control that takes it, and Orca, told of the removal first,
// moves its own focus there quietly and then says nothing of the move.
constexpr int hideDelayMs = 300;

void hideSoon(QWidget *control, val element)
{
    std::vector<Page::Hiding> &hiding = page().hiding;
    for (const Page::Hiding &waiting : hiding) {
        if (waiting.element.strictlyEquals(element))
            return;
    }
    hiding.push_back({control, element});
    if (hiding.size() > 1)
        return;
    QTimer::singleShot(hideDelayMs, [] {
        std::vector<Page::Hiding> hidden;
        hidden.swap(page().hiding);
        for (Page::Hiding &waiting : hidden) {
            if (!waiting.control || !waiting.control->isVisible())
                waiting.element.set("hidden", true);
        }
    });
}

// Returns whether the name changed.
bool nameElement(val element, QAccessibleInterface *control, Told &told)
{
    const QString name = control->text(QAccessible::Name);
    const QString description = control->text(QAccessible::Description);
    const bool renamed = told.name != name;
    if (renamed) {
        element.call<void>("setAttribute", std::string("aria-label"), utf8(name));
        told.name = name;
    }
    if (told.description != description) {
        if (description.isEmpty())
            element.call<void>("removeAttribute", std::string("aria-description"));
        else
            element.call<void>("setAttribute", std::string("aria-description"), utf8(description));
        told.description = description;
    }
    return renamed;
}

// `placed`: the element lies at the control's place; the toolkit places its own input itself,
// where an input method's candidates show beside it.
void describe(val element, QAccessibleInterface *control, Told &told, bool placed = true)
{
    const bool renamed = nameElement(element, control, told);
    // as the control is now: a window shown tells nothing of the controls shown with it
    auto *widget = qobject_cast<QWidget *>(control->object());
    const bool shown = widget && widget->isVisible();
    if (told.shown != shown) {
        if (shown) {
            element.set("hidden", false);
            std::erase_if(page().hiding,
                [&](const Page::Hiding &h) { return h.element.strictlyEquals(element); });
        } else if (!element["hidden"].as<bool>()) {
            hideSoon(widget, element);
        }
        told.shown = shown;
    }
    // at the control's place under the canvas, where a screen reader on a touch screen finds it
    // under the finger
    const QRect place = widget ? widget->geometry() : QRect();
    if (widget && placed && told.place != place) {
        told.place = place;
        val style = element["style"];
        style.set("position", std::string("absolute"));
        style.set("margin", std::string("0"));
        style.set("left", std::to_string(place.x()) + "px");
        style.set("top", std::to_string(place.y()) + "px");
        style.set("width", std::to_string(place.width()) + "px");
        style.set("height", std::to_string(place.height()) + "px");
    }
    if (renamed && control->role() == QAccessible::Button)
        element.set("textContent", utf8(*told.name));
}

// A push button's own element: a click on it, as a screen reader makes one, presses the button.
// The browser also clicks a focused button for Enter and Space, and a key that moves the focus
// onto one lands there as it goes up: the window has had that key already.
void pressed(val event)
{
    const bool fromKeys
        = event["detail"].as<int>() == 0 && event["timeStamp"].as<double>() - page().lastKey < 500;
    if (fromKeys)
        return;
    const val target = event["target"];
    for (const Page::Mirror &mirror : page().mirrors) {
        if (!mirror.control || !mirror.element.strictlyEquals(target))
            continue;
        // one hidden a moment ago, still in the page until a screen reader hears the focus move
        if (!mirror.control->isVisible())
            return;
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(mirror.control);
        if (control && control->actionInterface())
            control->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return;
    }
}

val makeElement(QAccessibleInterface *control)
{
    val element = val::undefined();
    switch (control->role()) {
    case QAccessible::Button:
        element = document().call<val>("createElement", std::string("button"));
        element.call<void>(
            "addEventListener", std::string("click"), val::module_property("velmorandPressed"));
        break;
    case QAccessible::Graphic:
        element = document().call<val>("createElement", std::string("div"));
        element.call<void>("setAttribute", std::string("role"), std::string("img"));
        break;
    default:
        element = document().call<val>("createElement", std::string("div"));
        break;
    }
    // only the control with the window's focus is a stop for Tab, from outside the window
    element.set("tabIndex", -1);
    // until it is described: a control hidden from the start is never in the page
    element.set("hidden", true);
    return element;
}

// What the box holds, in the toolkit's input, where a screen reader reads it: the toolkit takes
// what is typed there and leaves it behind, also when the box is emptied. Not while an input method
// composes there, which a change of its text would end.
void showBoxText(val input, QAccessibleInterface *box)
{
    if (page().composing)
        return;
    const std::string text = utf8(box->text(QAccessible::Value));
    if (input["value"].as<std::string>() == text)
        return;
    input.set("value", text);
    const int end = input["value"]["length"].as<int>();
    input.set("selectionStart", end);
    input.set("selectionEnd", end);
}

void composing(val event)
{
    page().composing = event["type"].as<std::string>() == "compositionstart";
}

// The toolkit's input takes the box's part: its name is the problem, its description what the
// box is for. The on-screen keyboard it brings is the full one, whose number row has the minus
// that a numeric keypad lacks.
void actAsBox(val input, QAccessibleInterface *box)
{
    // inside the page's box for the window rather than after everything on the page, so that a
    // screen reader finds it where the window is
    const val host = document().call<val>("getElementById", std::string("qt-shadow-container"));
    if (!host.isNull() && !input["parentElement"].strictlyEquals(host["parentElement"]))
        host["parentElement"].call<void>("appendChild", input);
    describe(input, box, page().inputTold, false);
    showBoxText(input, box);
    input.call<void>("setAttribute", std::string("inputmode"), std::string("text"));
}

// The window's controls in reading order, top to bottom and left to right, as a pupil who sees
// the window reads it.
void populate(QWidget *window)
{
    Page &p = page();
    // what was left of a window closed before: its controls are gone
    for (Page::Mirror &mirror : p.mirrors)
        mirror.element.call<void>("remove");
    p.mirrors.clear();
    // Gone with them, also where the page never ran a timer in between (a test making window
    // after window in one turn), where they would pile up and make every update slower.
    p.hiding.clear();
    // the toolkit's input stands for another window's box from here
    p.inputTold = {};
    const val layer = windowLayer();
    if (layer.isUndefined())
        return;
    p.window = window;
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    std::vector<QAccessibleInterface *> controls;
    for (int i = 0; i < root->childCount(); ++i)
        controls.push_back(root->child(i));
    std::stable_sort(controls.begin(), controls.end(), [](auto *a, auto *b) {
        const QRect ra = a->rect(), rb = b->rect();
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    // The toolkit gives its canvas the page's focus as the window shows and is activated: it goes
    // on to the control's element with the window's focus.
    const val canvas = layer["parentElement"].call<val>("querySelector", std::string("canvas"));
    if (!canvas.isNull())
        canvas.call<void>("addEventListener", std::string("focus"),
            val::module_property("velmorandCanvasFocused"));
    for (QAccessibleInterface *control : controls) {
        if (control->role() == QAccessible::EditableText)
            continue;
        Page::Mirror mirror {qobject_cast<QWidget *>(control->object()), makeElement(control), {}};
        describe(mirror.element, control, mirror.told);
        layer.call<void>("appendChild", mirror.element);
        p.mirrors.push_back(std::move(mirror));
    }
}

// Tab moves among the window's controls, wrapping round, as on the desktop, also where only one
// of them shows and the toolkit leaves the key alone: the browser must not take the focus out of
// the window for it. The browser's own keys for its address bar still leave the page.
void keyed(val event)
{
    page().lastKey = event["timeStamp"].as<double>();
    if (event["type"].as<std::string>() != "keydown" || event["key"].as<std::string>() != "Tab")
        return;
    const val target = event["target"];
    const val host = document().call<val>("getElementById", std::string("qt-shadow-container"));
    if (target.strictlyEquals(host) || target.strictlyEquals(toolkitInput()))
        event.call<void>("preventDefault");
}

void focusMoved(QAccessibleInterface *control)
{
    Page &p = page();
    for (Page::Mirror &mirror : p.mirrors)
        mirror.element.set("tabIndex", mirror.control == control->object() ? 0 : -1);
    val input = toolkitInput();
    if (control->role() == QAccessible::EditableText) {
        if (!input.isUndefined()) {
            actAsBox(input, control);
            input.set("tabIndex", 0);
            input.call<void>("focus");
        }
        return;
    }
    if (!input.isUndefined()) {
        input.set("tabIndex", -1);
        // no on-screen keyboard for a button
        input.call<void>("setAttribute", std::string("inputmode"), std::string("none"));
    }
    for (Page::Mirror &mirror : p.mirrors) {
        if (mirror.control == control->object())
            mirror.element.call<void>("focus", val::object());
    }
}

// the page's focus onto the element of the control with the window's focus
void followWindowFocus()
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused || focused->window() != page().window)
        return;
    if (QAccessibleInterface *control = QAccessible::queryAccessibleInterface(focused))
        focusMoved(control);
}

void canvasFocused(val)
{
    followWindowFocus();
}

// What only a screen reader reads waits until the window has first been drawn, so that the
// window's first sight does not wait for it: the window's elements, and the focus on the element
// of the control that has it, where the focus event would have put it.
void windowDrawn(val)
{
    Page &p = page();
    QWidget *window = p.waiting;
    p.waiting = nullptr;
    if (!window || p.window)
        return;
    makeLiveRegions();
    populate(window);
    followWindowFocus();
}

// After the next frame is drawn: an animation frame's callbacks run before its drawing, a task
// they start runs after it.
void afterNextFrame()
{
    const val setTimeout = val::global("setTimeout");
    val::global("requestAnimationFrame")(
        setTimeout.call<val>("bind", val::null(), val::module_property("velmorandWindowDrawn"), 0));
}

void update(QAccessibleEvent *event)
{
    if (passOn)
        passOn(event);
    QAccessibleInterface *control = event->accessibleInterface();
    if (!control)
        return;
    Page &p = page();
    if (event->type() == QAccessible::Announcement) {
        say(static_cast<QAccessibleAnnouncementEvent *>(event)->message());
        return;
    }
    QWidget *widget = qobject_cast<QWidget *>(control->object());
    if (!widget)
        return;
    if (!p.window) {
        if (event->type() != QAccessible::Focus && event->type() != QAccessible::ObjectShow)
            return;
        if (!p.waiting)
            afterNextFrame();
        p.waiting = widget->window();
        return;
    }
    if (widget->window() != p.window)
        return;
    // every control as it stands, before the focus moves to one of them; only what can change
    // a control's name, description or showing, as the box's text and caret change the most
    // often
    const QAccessible::Event type = event->type();
    const bool asItStands = type == QAccessible::Focus || type == QAccessible::ObjectShow
        || type == QAccessible::ObjectHide || type == QAccessible::NameChanged
        || type == QAccessible::DescriptionChanged || type == QAccessible::StateChanged;
    if (asItStands) {
        for (Page::Mirror &mirror : p.mirrors) {
            if (!mirror.control)
                continue;
            if (QAccessibleInterface *other = QAccessible::queryAccessibleInterface(mirror.control))
                describe(mirror.element, other, mirror.told);
        }
    }
    if (type == QAccessible::Focus) {
        focusMoved(control);
    } else if (control->role() == QAccessible::EditableText) {
        const val input = toolkitInput();
        if (input.isUndefined())
            return;
        // The box is named for its problem before it takes the focus: named only as the focus
        // came, the input reached Orca focused and without its name, and under load Orca said
        // only what the box is for.
        if (widget->hasFocus())
            actAsBox(input, control);
        else if (type == QAccessible::NameChanged || type == QAccessible::DescriptionChanged)
            nameElement(input, control, p.inputTold);
    }
}

} // namespace

EMSCRIPTEN_BINDINGS(velmorandPage)
{
    emscripten::function("velmorandPressed", &pressed);
    emscripten::function("velmorandKeyed", &keyed);
    emscripten::function("velmorandCanvasFocused", &canvasFocused);
    emscripten::function("velmorandComposing", &composing);
    emscripten::function("velmorandWindowDrawn", &windowDrawn);
}

void installPageScreenReader()
{
    passOn = QAccessible::installUpdateHandler(&update);
    for (const char *type : {"keydown", "keyup"})
        document().call<void>(
            "addEventListener", std::string(type), val::module_property("velmorandKeyed"), true);
}
