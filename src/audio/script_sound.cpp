/*
 * Gives scripts sound objects that each wrap one engine sound. A constructor passes the engine
 * sound to the protected base constructor, adds its own properties and ends with
 * finishConstruction, which sets m_ready and runs the init function. From then on invoke carries
 * method calls and onPropertySet carries property changes to the engine sound, with loadFile and
 * setRepeats as the points where music differs. Script functions sit in one slot per event; handle
 * empties the slot and then calls the function when the event belongs to this object's sound.
 */
#include "audio/script_sound.h"

#include "audio/audio_player.h"
#include "audio/manager.h"
#include "audio/sound_3d.h"
#include "audio/streamed_data.h"
#include "datafiles/datafiles.h"

namespace game {

using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

Audio::CSoundBase* EngineSoundOf(CValue* value) {
    if (!value || value->getType() != scripts::VT_OBJECT)
        return nullptr;
    auto* sound = dynamic_cast<CAudioSound*>(value->toObject());
    return sound ? sound->GetEngineSound() : nullptr;
}

// Takes over the reference to the sound, which the destructor gives back. m_ready stays false, so
// that a derived constructor can add its own properties before finishConstruction.
CAudioSound::CAudioSound(Audio::CSoundBase* sound) : m_sound(sound) {
    addProperty("repeats", g_valuePool->newInt(1), true, false);
    addProperty("file", g_valuePool->newString("file-not-set.wav"), true, false);
}

CAudioSound::CAudioSound(const std::string& initFunction) : CAudioSound(new Audio::CSound(nullptr)) {
    finishConstruction(initFunction);
}

// Called from the constructor of the concrete class, not from the shared base constructor: until
// the derived constructor runs, virtual calls reach the base versions, and a file set by a CMusic
// init function would go to CAudioSound::loadFile.
void CAudioSound::finishConstruction(const std::string& initFunction) {
    m_ready = true;
    try {
        CallInitFunction(this, initFunction);
    } catch (...) {
        // The half-made object goes; so does its engine sound.
        forgetFunctions();
        // forgetFunctions has emptied the slots, so the three numbers are unregistered without
        // asking which were in use.
        for (int n : {10, 11, 12})
            event::UnregisterEventHandler(this, static_cast<std::uint32_t>(n));
        m_sound->detachData();
        m_sound->Release();
        // By now the protected constructor has completed, so CAudioSound's destructor still runs
        // after the throw; the null tells it that the sound is already released.
        m_sound = nullptr;
        throw;
    }
}

CAudioSound::~CAudioSound() {
    if (!m_sound)
        return;
    for (int n : {10, 11, 12})
        if (functionFor(n))
            unregister(n);
    // Detached first, while the reference still guarantees that the sound exists.
    m_sound->detachData();
    m_sound->Release();
}

void CAudioSound::registerMethods() {
    registerMethod("play", METHOD_PLAY);
    registerMethod("stop", METHOD_STOP);
    registerMethod("cont", METHOD_CONT);
    registerMethod("queue", METHOD_QUEUE);
    registerMethod("register", METHOD_REGISTER);
    registerMethod("unregister", METHOD_UNREGISTER);
    registerMethod("stopall", METHOD_STOP_ALL);
    registerMethod("setvolume", METHOD_SET_VOLUME);
    registerMethod("getvolume", METHOD_GET_VOLUME);
    registerMethod("clearqueue", METHOD_CLEAR_QUEUE);
    scripts::CScriptObject::registerMethods();
}

CValue* CAudioSound::invoke(int id, ValueList* args) {
    // This table also decides which ids are the class's own: one missing here goes to the base
    // class, even if the switch below has a case for it.
    static const std::pair<int, int> kCounts[] = {
        {METHOD_PLAY, 0},       {METHOD_STOP, 0},       {METHOD_CONT, 1},     {METHOD_QUEUE, 1},
        {METHOD_REGISTER, 2},   {METHOD_UNREGISTER, 1}, {METHOD_STOP_ALL, 0}, {METHOD_SET_VOLUME, 1},
        {METHOD_GET_VOLUME, 0}, {METHOD_CLEAR_QUEUE, 0}};
    bool own = false;
    for (const auto& [method, count] : kCounts)
        if (method == id) {
            checkParamCount(count, args, id);
            own = true;
        }
    if (!own) {
        CValue* result = scripts::CScriptObject::invoke(id, args);
        return result ? result : g_valuePool->newNull();
    }
    if (!m_ready)
        return g_valuePool->newNull();
    switch (id) {
    case METHOD_PLAY:
        m_sound->play();
        break;
    case METHOD_STOP:
        if (m_sound->GetData())
            m_sound->GetData()->stopFirstPlayback(m_sound);
        break;
    case METHOD_CONT:
        continueWith((*args)[0]);
        break;
    case METHOD_QUEUE:
        queue((*args)[0]);
        break;
    case METHOD_REGISTER:
        registerFunction((*args)[0]->toInt(), (*args)[1]->toString());
        break;
    case METHOD_UNREGISTER:
        unregister((*args)[0]->toInt());
        break;
    case METHOD_STOP_ALL:
        if (m_sound->GetData())
            m_sound->GetData()->stopPlaybacks(m_sound);
        break;
    case METHOD_SET_VOLUME:
        m_sound->SetVolume((*args)[0]->toFloat());
        break;
    case METHOD_GET_VOLUME:
        return g_valuePool->newFloat(m_sound->GetVolume());
    case METHOD_CLEAR_QUEUE:
        clearQueue();
        break;
    default:
        break;
    }
    return g_valuePool->newNull();
}

namespace {

// The sound object another argument names: none for no object, and for an object of another
// class the line of the method.
CAudioSound* SoundArgument(CValue* value, const char* wrongText) {
    if (!value || value->getType() != scripts::VT_OBJECT)
        return nullptr;
    scripts::CScriptObject* object = value->toObject();
    if (!object)
        return nullptr;
    auto* sound = dynamic_cast<CAudioSound*>(object);
    if (!sound)
        g_console->Print(wrongText, true, true);
    return sound;
}

} // namespace

void CAudioSound::continueWith(CValue* other) {
    if (CAudioSound* s =
            SoundArgument(other, "CAudioSound::cont::Wrong parameter. Must be a CAudioSound instance."))
        m_sound->continueWith(s->GetEngineSound());
}

void CAudioSound::queue(CValue* other) {
    if (CAudioSound* s =
            SoundArgument(other, "CAudioSound::queue::Wrong parameter. Must be a CAudioSound instance."))
        m_sound->queue(s->GetEngineSound());
}

void CAudioSound::forgetFunctions() {
    m_loopFunction = m_endFunction = m_startFunction = nullptr;
}

// Returns the slot by reference, so callers can read it and also assign it. A number other than
// the three events throws, and registerFunction and unregister let that exception through.
scripts::CCommandInterface*& CAudioSound::functionFor(int eventNumber) {
    switch (eventNumber) {
    case event::EVENT_SEGMENT_START:
        return m_startFunction;
    case event::EVENT_SEGMENT_END:
        return m_endFunction;
    case event::EVENT_SEGMENT_LOOP:
        return m_loopFunction;
    default:
        throw scripts::CScriptException("Wrong event number.");
    }
}

scripts::CCommandInterface* CAudioSound::findFunction(const std::string& name) {
    return scripts::g_commandRepository->findCommand(name);
}

void CAudioSound::registerFunction(int eventNumber, const std::string& name) {
    // Both lookups come before any change, so a bad number or an unknown function name throws and
    // leaves the earlier registration in place.
    scripts::CCommandInterface*& slot = functionFor(eventNumber);
    scripts::CCommandInterface* command = findFunction(name);
    if (!command)
        throw scripts::CScriptException("Function " + name + " not found.");
    const auto number = static_cast<std::uint32_t>(eventNumber);
    if (slot)
        event::UnregisterEventHandler(this, number); // one registration per event
    slot = command;
    // The last branch can stand for the loop because functionFor has already refused numbers other
    // than the three.
    event::HandlerOperation operation =
        eventNumber == event::EVENT_SEGMENT_START ? &event::CEventHandler::OnSegmentStart
        : eventNumber == event::EVENT_SEGMENT_END ? &event::CEventHandler::OnSegmentEnd
                                                  : &event::CEventHandler::OnSegmentLoop;
    event::RegisterEventHandler(this, operation, number);
}

void CAudioSound::unregister(int eventNumber) {
    functionFor(eventNumber) = nullptr;
    event::UnregisterEventHandler(this, static_cast<std::uint32_t>(eventNumber));
}

// Calls the script function with this object as its one argument and ignores the result. Without a
// global context or its namespace nothing is called.
void CAudioSound::callFunction(scripts::CCommandInterface* command) {
    if (!scripts::g_globalContext || !scripts::g_globalContext->getNamespace())
        return;
    scripts::ValueListHolder args;
    args.values.push_back(g_valuePool->newObject(this));
    scripts::ValueHolder result(command->call(&args.values));
}

// The event carries the playback it is about; comparing its sound with m_sound filters out the
// playbacks of other sounds.
bool CAudioSound::isMine(event::CEvent* e) {
    auto* playback = static_cast<Audio::CPlayback*>(e->data);
    return playback && playback->sound == m_sound;
}

void CAudioSound::clearQueue() {
    m_sound->clearQueue();
}

// Returns true for an event it leaves alone and false once it has used up a registration.
bool CAudioSound::handle(event::CEvent* e, std::uint32_t number) {
    scripts::CCommandInterface* command = functionFor(static_cast<int>(number));
    if (!command || !isMine(e))
        return true;
    // Unregistering comes before the call, so the function may register itself or another for the
    // same event; in the other order that new registration would be wiped out. The slot is null
    // from here on, which is why command holds a copy.
    unregister(static_cast<int>(number));
    callFunction(command);
    return false;
}

void CAudioSound::onPropertySet(const std::string& name, CValue* value) {
    if (!m_ready)
        return;
    if (name == "repeats")
        setRepeats(value->toInt());
    else if (name == "file")
        loadFile(value->toString());
}

// The reference from getData is given back whether setData succeeds or throws, so none stays with
// this method.
void CAudioSound::loadFile(const std::string& name) {
    Audio::CData* data = m_sound->GetPlayer()->GetManager()->getData(name);
    try {
        m_sound->setData(data);
    } catch (...) {
        data->Release();
        throw;
    }
    data->Release();
}

void CAudioSound::setRepeats(std::int32_t repeats) {
    m_sound->SetRepeats(repeats);
}

CMusic::CMusic(const std::string& initFunction) : CAudioSound(new Audio::CSound(nullptr)) {
    finishConstruction(initFunction);
}

void CMusic::loadFile(const std::string& name) {
    Audio::CStreamedData* data = Audio::LoadMusic(name, GetEngineSound()->GetPlayer());
    try {
        GetEngineSound()->setData(data);
    } catch (...) {
        data->Release();
        throw;
    }
    data->Release();
}

// For music the repeat count goes into the data's loop parameters, not into the sound. The loop
// points are read back first, so that applying a new count keeps them. With no data set the count
// is not stored, so the file has to be set before it.
void CMusic::setRepeats(std::int32_t repeats) {
    Audio::CData* data = GetEngineSound()->GetData();
    if (!data)
        return;
    Audio::LoopParams params;
    data->getLoopPoints(params.start, params.end);
    params.repeats = data->getRepeats();
    params.undefined = false;
    params.repeats = repeats;
    data->applyLoopParams(params);
}

CAudio3DSound::CAudio3DSound(const std::string& initFunction) : CAudioSound(new Audio::C3DSound(nullptr)) {
    // Added before finishConstruction, so that they exist when the init function runs. The
    // defaults equal the initial values of the matching members.
    for (const char* name : {"x", "y", "z", "vx", "vy", "vz", "angle"})
        addProperty(name, g_valuePool->newFloat(0.0f), true, false);
    addProperty("max", g_valuePool->newFloat(40.0f), true, false);
    addProperty("min", g_valuePool->newFloat(1.0f), true, false);
    addProperty("inner", g_valuePool->newInt(360), true, false);
    addProperty("outer", g_valuePool->newInt(360), true, false);
    addProperty("outerVolume", g_valuePool->newFloat(1.0f), true, false);
    finishConstruction(initFunction);
}

// The cast holds because the constructor passes a C3DSound to the base.
Audio::C3DSound* CAudio3DSound::sound3d() const {
    return static_cast<Audio::C3DSound*>(GetEngineSound());
}

void CAudio3DSound::onPropertySet(const std::string& name, CValue* value) {
    if (!m_ready)
        return;
    Audio::C3DSound* s = sound3d();
    if (name == "x" || name == "y" || name == "z") {
        (name == "x" ? m_x : name == "y" ? m_y : m_z) = value->toFloat();
        s->SetPos({m_x, m_y, m_z});
    } else if (name == "vx" || name == "vy" || name == "vz") {
        (name == "vx" ? m_vx : name == "vy" ? m_vy : m_vz) = value->toFloat();
        s->SetVelocity(m_vx, m_vy, m_vz);
    } else if (name == "angle") {
        m_angle = value->toFloat();
        s->SetConeAngle(m_angle);
    } else if (name == "max") {
        m_max = value->toFloat();
        s->SetMaxDistance(m_max);
    } else if (name == "min") {
        m_min = value->toFloat();
        s->SetMinDist(m_min);
    } else if (name == "inner" || name == "outer") {
        (name == "inner" ? m_inner : m_outer) = value->toInt();
        // Both angles go to the engine together, so the members keep the one that did not change:
        // setting inner to 90 first sends 90 and 360.
        s->SetConeSize(static_cast<std::uint32_t>(m_inner), static_cast<std::uint32_t>(m_outer));
    } else if (name == "outervolume") {
        m_outerVolume = value->toFloat();
        s->SetOutsideVolume(m_outerVolume);
    } else {
        // The names file and repeats are handled by the base class.
        CAudioSound::onPropertySet(name, value);
    }
}

} // namespace game
