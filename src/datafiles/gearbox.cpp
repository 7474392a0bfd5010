/*
 * Runs a character whose behaviour lives in script functions. Construction loads the script and
 * the animation description, makes the two script faces and runs the first step. Each nextFrame
 * drops the old flags, then calls the state function and the per-frame function with both faces as
 * arguments. Through the faces the scripts come back into setFlag, setNewState and acceptCommand
 * here, while changes to the animation request end in a rebuild of the animation. getRenderList
 * turns the current animation into records to draw.
 */
#include "datafiles/gearbox.h"

#include "core/file_system.h"
#include "core/stream.h"
#include "datafiles/anim_keywords.h"
#include "datafiles/gearbox_faces.h"
#include "datafiles/states_exceptions.h"
#include "scripts/scripts.h"

#include <algorithm>
#include <cstdio>

namespace States {

using scripts::g_valuePool;

namespace {

std::unique_ptr<CStream> openData(const std::string& name) {
    if (!g_fileSystem)
        throw CException("CGearbox::CGearbox::Filesystem is not initialized. Cannot load " + name + ".");
    return g_fileSystem->OpenFileForReading(name);
}

// A face the gearbox lets go of: deleted unless a script value still refers to it, in which
// case it is cut off and the last value deletes it.
template <class Face> void letGo(Face*& face) {
    if (!face)
        return;
    // The face is cut off before the gearbox gives up its own reference, so a face that a script
    // value keeps alive no longer points into the gearbox.
    face->detach();
    face->release();
    if (!face->isReferenced())
        delete face;
    face = nullptr;
}

} // namespace

CGearbox::CGearbox(const std::string& scriptFile, const std::string& animationFile,
                   const std::string& character, const std::string& direction) {
    try {
        m_state = g_valuePool->newString("init");
        if (!scripts::IsScriptLoaded(scriptFile)) {
            std::unique_ptr<CStream> script = openData(scriptFile);
            scripts::LoadScript(script.get(), scriptFile);
        }
        {
            std::unique_ptr<CStream> description = openData(animationFile);
            m_handler.load(description.get(), true);
        }
        m_gearboxFace = new CScriptGearbox();
        m_gearboxFace->addRef();
        // The description is already loaded at this point, because the first step below may set
        // "anim" and so build an animation from m_handler.
        m_animationFace = new CScriptAnimation(this, &m_handler, character, direction);
        m_animationFace->addRef();
        m_gearboxFace->assignGearbox(this);
        nextFrame();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so whatever was
        // gathered so far is freed here.
        destroy();
        throw;
    }
}

CGearbox::~CGearbox() {
    destroy();
}

// Also runs on a half-built gearbox, whose faces may still be null. In the destructor it runs
// before the members go, so the animation is deleted while the m_handler tree it points into still
// exists.
void CGearbox::destroy() {
    releaseFlags();
    scripts::ReleaseValue(m_state);
    m_state = nullptr;
    if (m_gearboxFace)
        m_gearboxFace->assignGearbox(nullptr);
    letGo(m_gearboxFace);
    letGo(m_animationFace);
    m_commands.clear();
}

void CGearbox::releaseFlags() {
    for (auto& [name, value] : m_flags)
        scripts::ReleaseValue(value);
    m_flags.clear();
}

void CGearbox::callStateFunction(const std::string& name, scripts::ValueList* args) {
    scripts::CCommandInterface* function = scripts::g_commandRepository->findCommand(name);
    scripts::ValueHolder result(function->call(args));
}

void CGearbox::nextFrame() {
    // Flags last one step: those set by the previous step stay readable through getFlag until
    // here.
    releaseFlags();
    const std::string character = m_animationFace->GetRequest().character;
    {
        scripts::ValueListHolder args;
        args.values.push_back(g_valuePool->newObject(m_gearboxFace));
        args.values.push_back(g_valuePool->newObject(m_animationFace));
        // The state as the step began chooses the function.
        callStateFunction(character + "_" + getState(), &args.values);
        // With character "knight" in state "init", "knight_init" runs first and "knight_onFrame"
        // second. If "knight_init" switches to "walk", "knight_onFrame" already sees "walk", but
        // "knight_walk" is first called in the next step.
        callStateFunction(character + "_onFrame", &args.values);
    }
    scripts::ValueHolder anim(m_animationFace->getProperty("anim"));
    scripts::ValueHolder frame(m_animationFace->getProperty("frame"));
    std::printf("---\nRendering state %s with images from %s frame %i\n", getState().c_str(),
                anim->toString().c_str(), frame->toInt());
    std::fflush(stdout);
}

std::string CGearbox::getState() const {
    return m_state ? m_state->toString() : std::string();
}

scripts::CValue* CGearbox::getFlag(const std::string& name) const {
    auto it = m_flags.find(name);
    return it == m_flags.end() ? nullptr : it->second;
}

void CGearbox::addCommand(const std::string& command) {
    m_commands.push_back(command);
}

// Leaves the command in the queue, so repeated calls give the same one until acceptCommand drops
// it. An empty queue gives an empty string.
std::string CGearbox::getCommand() const {
    return m_commands.empty() ? std::string() : m_commands.front();
}

void CGearbox::acceptCommand() {
    if (!m_commands.empty())
        m_commands.pop_front();
}

void CGearbox::setNewState(const std::string& state) {
    // The new value is made before the old one is released, so m_state stays valid if making it
    // fails.
    scripts::CStringValue* next = g_valuePool->newString(state);
    scripts::ReleaseValue(m_state);
    m_state = next;
}

void CGearbox::setFlag(const std::string& name, scripts::CValue* value) {
    // The value belongs to this method even when the name is taken, so the rejected one has to be
    // released.
    if (m_flags.count(name)) {
        scripts::ReleaseValue(value);
        return;
    }
    m_flags[name] = value;
}

void CGearbox::setDirection(const std::string& direction) {
    m_animationFace->GetRequest().direction = direction;
    m_animationFace->rebuild();
}

void CGearbox::addPart(const std::string& part) {
    std::vector<std::string>& parts = m_animationFace->GetRequest().parts;
    parts.push_back(part);
    // A part that cannot be built must not stay in the request, or every later rebuild would fail
    // on it too. It is taken out again and the animation rebuilt without it before the error goes
    // on to the caller.
    try {
        m_animationFace->rebuild();
    } catch (const COurException& e) {
        std::string message = e.GetMessage();
        parts.erase(std::remove(parts.begin(), parts.end(), part), parts.end());
        m_animationFace->rebuild();
        throw COurException(message);
    }
}

void CGearbox::removePart(const std::string& part) {
    std::vector<std::string>& parts = m_animationFace->GetRequest().parts;
    // The dot keeps the match to whole path elements: removing "arm" also removes "arm.hand" but
    // leaves "armor".
    const std::string below = part + ".";
    parts.erase(
        std::remove_if(parts.begin(), parts.end(),
                       [&](const std::string& name) { return name == part || name.rfind(below, 0) == 0; }),
        parts.end());
    m_animationFace->rebuild();
}

std::vector<CRenderRecord>* CGearbox::getRenderList() {
    auto* list = new std::vector<CRenderRecord>();
    AnimStruct::CAnimation* animation = m_animationFace->GetAnimation();
    if (!animation)
        return list;
    // Walks the animation from its start, so the list is complete however far an earlier walk got.
    // Without an animation the list is empty, not null.
    animation->reset();
    while (!animation->isEnd()) {
        AnimStruct::CPieceKeyword* piece = animation->next();
        if (!piece)
            break;
        AnimStruct::CFrameRect rect = animation->getFrameRect(piece);
        list->push_back(CRenderRecord{piece->GetPartName(), piece->GetFileName(), piece->GetFrameWidth(),
                                      piece->GetFrameHeight(), piece->GetPartOffsetX(),
                                      piece->GetPartOffsetY(), rect.left, rect.right, rect.top, rect.bottom});
    }
    return list;
}

} // namespace States
