/*
 * Implements a clickable widget on top of CFormObjectControlable, which tracks hover and press.
 * Mouse events and setters change m_hover, m_pressed, m_toggled and m_disabled; CurrentState folds
 * them into one state, and Render draws the texture of that state. Clicks are not delivered
 * directly but queued through CFormCallbackDelayer. With repeat on, a press starts a delay timer,
 * then a slow periodic timer and finally a faster one, all of which are handed m_relay, so the
 * relay has to outlive them.
 */
#include "forms/form_object_button.h"

#include "core/time_utils.h"
#include "forms/form_callback_delayer.h"
#include "forms/form_double_click.h"
#include "forms/form_object_frameable.h"
#include "forms/form_object_label.h"
#include "renderer/graphic.h"

namespace graphic {

namespace {

// An absent or empty payload gives 0, which OnMouseUp ignores because it acts on button 1 alone.
int ButtonOf(const event::CEvent* e) {
    return e->data && e->dataSize >= 1 ? *static_cast<const std::uint8_t*>(e->data) : 0;
}

} // namespace

CFormObjectButton::CFormObjectButton(const std::string& name, CFormObjectBase* parent)
    : CFormObjectControlable(name, parent) {
    if (g_graphic)
        m_clickSound = g_graphic->GetFormSettings().defaultClickSound;
}

CFormObjectButton::~CFormObjectButton() {
    CFormObjectButton::ReleaseTextures();
    // The timers were given a raw pointer to the relay, so they are removed before the relay is
    // destroyed.
    RemoveRepeatTimers();
    m_relay.reset();
}

void CFormObjectButton::ReleaseTextures() {
    for (StateTexture& t : m_textures) {
        // A state without its own name borrows the normal texture, so only owned entries are
        // released; otherwise one request would be released several times.
        if (t.texture && t.own)
            ReleaseFormTexture(t.name);
        t.texture = nullptr;
        t.own = false;
    }
}

int CFormObjectButton::SetStateTextures(const std::string& normal, const std::string& over,
                                        const std::string& pressed, const std::string& disabled) {
    // Has to come before the names are overwritten, since textures are released by their stored
    // name.
    ReleaseTextures();
    const std::string* names[4] = {&normal, &over, &pressed, &disabled};
    for (int i = 0; i < 4; ++i)
        m_textures[i].name = *names[i];
    if (!normal.empty()) {
        m_textures[STATE_NORMAL].texture = RequestFormTexture(normal);
        m_textures[STATE_NORMAL].own = true;
    }
    for (int i = 1; i < 4; ++i) {
        if (!names[i]->empty()) {
            m_textures[i].texture = RequestFormTexture(*names[i]);
            m_textures[i].own = true;
        } else {
            m_textures[i].texture = m_textures[STATE_NORMAL].texture;
        }
    }
    // One size serves all four states, taken from the first texture present in this order. If none
    // is present the old size stays, and Render skips drawing because the texture is null.
    for (int i : {STATE_NORMAL, STATE_PRESSED, STATE_OVER, STATE_DISABLED}) {
        if (m_textures[i].texture) {
            m_textureSize = TextureLevelSize(m_textures[i].texture);
            break;
        }
    }
    return 0;
}

void CFormObjectButton::SetStateColors(std::uint32_t normal, std::uint32_t over, std::uint32_t pressed,
                                       std::uint32_t disabled) {
    m_colors[0] = normal;
    m_colors[1] = over;
    m_colors[2] = pressed;
    m_colors[3] = disabled;
}

void CFormObjectButton::SetCaption(const std::string& text, const std::string& font, float size,
                                   bool centred) {
    if (m_caption)
        DeleteChild(m_caption);
    m_caption = nullptr;
    if (text.empty())
        return;
    // The label's height is known only after it is created, so vertical centring is a second step:
    // in a button 40 high, a label 16 high moves down by 12.
    if (centred) {
        m_caption = CreateLabel(m_name + "Text", text, font, size, 2, 0, 0, m_size.x, m_size.x);
        if (m_caption)
            m_caption->MoveBy(0, (m_size.y - m_caption->GetSize().y) / 2);
    } else {
        m_caption = CreateLabel(m_name + "Text", text, font, size, 0, (m_size.y - size) / 2);
    }
}

void CFormObjectButton::SetToggleMode(bool on) {
    // A disabled button keeps its mode, so choose the mode before disabling it.
    if (m_disabled)
        return;
    m_toggleMode = on;
    if (!on)
        m_toggled = false;
}

void CFormObjectButton::SetDisabled(bool disabled) {
    m_disabled = disabled;
    // Dropping the press means that a release arriving after the button is disabled or re-enabled
    // does not count as a click.
    if (disabled)
        m_pressed = false;
}

void CFormObjectButton::SetRepeat(bool on) {
    m_repeat = on;
    if (on) {
        if (!m_relay)
            m_relay = std::make_unique<CTimeEventRelayer<CFormObjectButton>>(
                this, &CFormObjectButton::OnRepeatStart, &CFormObjectButton::OnRepeatTick);
    } else {
        // Same order as in the destructor: timers first, then the relay they point to.
        RemoveRepeatTimers();
        m_relay.reset();
    }
}

void CFormObjectButton::RemoveRepeatTimers() {
    if (g_timeUtils) {
        if (m_startTimer != -1)
            g_timeUtils->RemoveTimer(m_startTimer);
        if (m_repeatTimer != -1)
            g_timeUtils->RemoveTimer(m_repeatTimer);
    }
    m_startTimer = m_repeatTimer = -1;
}

void CFormObjectButton::StartRepeat() {
    m_repeatCount = 0;
    // A new press replaces any timers still pending, so two repeat sequences never run side by
    // side.
    RemoveRepeatTimers();
    if (g_timeUtils && g_graphic && m_relay)
        m_startTimer = g_timeUtils->AddTimer(
            static_cast<std::uint32_t>(g_graphic->GetFormSettings().btnRepeatStartDelay), m_relay.get());
}

bool CFormObjectButton::OnRepeatStart() {
    m_startTimer = -1;
    if (g_timeUtils && g_graphic && m_relay)
        m_repeatTimer = g_timeUtils->AddPeriodicTimer(
            static_cast<std::uint32_t>(g_graphic->GetFormSettings().btnRepeatDelaySlow), m_relay.get());
    return false;
}

bool CFormObjectButton::OnRepeatTick() {
    // Ticks while the cursor is off the button or the button is disabled queue nothing and do not
    // advance the count.
    if (!m_hover || m_disabled)
        return true;
    if (m_onClick && !g_formDoubleClick)
        CFormCallbackDelayer::Enqueue(FORM_CALLBACK_CLICK, m_onClick, this);
    ++m_repeatCount;
    // Equality makes the switch to the fast timer happen once per sequence. With a slow count of
    // 5, the fifth counted tick still queues its click and then swaps the timer.
    if (g_graphic && g_timeUtils &&
        static_cast<std::uint32_t>(m_repeatCount) == g_graphic->GetFormSettings().btnRepeatSlowCount) {
        g_timeUtils->RemoveTimer(m_repeatTimer);
        m_repeatTimer = g_timeUtils->AddPeriodicTimer(
            static_cast<std::uint32_t>(g_graphic->GetFormSettings().btnRepeatDelayFast), m_relay.get());
    }
    return false;
}

void CFormObjectButton::StopRepeat() {
    RemoveRepeatTimers();
}

CFormObjectButton::State CFormObjectButton::CurrentState() const {
    if (m_disabled)
        return STATE_DISABLED;
    // In toggle mode a press shows the opposite of the latched look: latched and untouched draws
    // pressed, latched and held draws released, and unlatched and held draws pressed.
    if ((m_toggleMode && m_pressed != m_toggled) || (!m_toggleMode && m_pressed))
        return STATE_PRESSED;
    return m_hover ? STATE_OVER : STATE_NORMAL;
}

void CFormObjectButton::Render(plat::gfx::Sprite* sprite) {
    if (!m_visible)
        return;
    const State state = CurrentState();
    if (m_caption)
        m_caption->SetColor(m_colors[state]);
    // The texture is stretched to the widget: 128 pixels over a 64 pixel texture gives a scale of
    // 2. A zero texture size would divide by zero, hence the check.
    if (plat::gfx::Texture* t = m_textures[state].texture; t && m_textureSize.x != 0 && m_textureSize.y != 0)
        DrawTransformed(sprite, t, nullptr,
                        {m_pixelSize.x / m_textureSize.x, m_pixelSize.y / m_textureSize.y}, 0,
                        GetAbsolutePixelPosition(), 0xFFFFFFFFu);
    CFormObjectControlable::Render(sprite);
}

bool CFormObjectButton::OnMouseDown(event::CEvent* event) {
    if (m_disabled)
        return true;
    const bool r = CFormObjectControlable::OnMouseDown(event);
    // The base handler decides whether the press landed here, so m_pressed is read only after it
    // has run. The sound callback goes to the click listener at press time, the click itself at
    // release.
    if (m_pressed) {
        if (m_repeat)
            StartRepeat();
        if (m_onClick)
            CFormCallbackDelayer::Enqueue(FORM_CALLBACK_CLICKSOUND, m_onClick, this);
    }
    return r;
}

bool CFormObjectButton::OnMouseUp(event::CEvent* event) {
    const int button = ButtonOf(event);
    if (button != 1 || !m_pressed || !m_visible || m_disabled)
        return true;
    // Flipped on every accepted release, even outside toggle mode, where CurrentState ignores it.
    m_toggled = !m_toggled;
    m_pressed = false;
    m_clickedButton = button;
    HideTooltip();
    if (m_onClick && !g_formDoubleClick)
        CFormCallbackDelayer::Enqueue(FORM_CALLBACK_CLICK, m_onClick, this);
    // The release that ends a double click is not recorded, so a third quick click starts a new
    // pair instead of making another double click.
    if (m_onDblClick && !g_formDoubleClick)
        m_lastClickTime = CTimeUtils::GetTime();
    StopRepeat();
    return false;
}

} // namespace graphic
