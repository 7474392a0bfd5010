// The particle definition file: "Key = value;" lines, keys compared with their letter case,
// read through the engine's file system and text reader (so comments and includes work), ended
// by the reader's "EOF" or by a line "EOF" of the file's own. Keys not given keep their values.
#include "core/console.h"
#include "core/file_system.h"
#include "core/parser.h"
#include "core/string_helpers.h"
#include "renderer/graphic.h"
#include "renderer/line_values.h"
#include "scene/gr_object_particle_system.h"

#include <memory>

namespace graphic {

namespace {
void Log(const std::string& text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}

// The line comes by value in these helpers, so the caller's string stays as it was read whatever
// the parsing does to it.
void ReadVector(std::string line, plat::math::Vector3& v) {
    ParseVectorValue(line, v.x, v.y, v.z);
}

void ReadColor(std::string line, plat::gfx::ColorValue& c) {
    ParseColorValue(line, c.r, c.g, c.b, c.a);
}

// Parsing starts from 0, so if ParseFloatValue writes nothing, the setting assigned from the
// result becomes 0. ReadVector and ReadColor differ in that they pass the setting itself to the
// parser.
float ReadFloat(std::string line) {
    float value = 0;
    ParseFloatValue(line, value);
    return value;
}

// The text is parsed as a signed number and then reinterpreted, so -1 becomes 65535.
std::uint16_t ReadShort(std::string line) {
    std::int16_t value = 0;
    ParseShortValue(line, value);
    return static_cast<std::uint16_t>(value);
}

bool ReadBool(std::string line) {
    bool value = false;
    ParseBoolValue(line, value);
    return value;
}
} // namespace

// Settings are stored as their lines are met, so for a key given twice the later line is applied
// last. Without a file system the method returns before touching any setting and before PreRun.
void CGrObjectParticleSystem::Reset(const std::string& fileName) {
    if (!g_fileSystem) {
        Log("CGrObjectParticleSystem::Reset(CString &FileName) - filesystem does not exist");
        return;
    }
    // A file that cannot be opened is the caller's to handle.
    std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(fileName);
    CParser parser;
    parser.SetFileName(fileName);
    // The parser gets a bare pointer while the unique_ptr keeps ownership. The stream is declared
    // first and therefore outlives the parser.
    parser.SetSource(stream.get());
    for (std::string line = parser.ReadNonEmptyLine(); line != "EOF"; line = parser.ReadNonEmptyLine()) {
        if (IsKey(line, "TextureName")) {
            // ExtractValue works on its argument in place, so it gets a copy of the line.
            std::string name = line;
            ExtractValue(name);
            m_textureName = name;
            // Without a renderer only the name is stored, and m_texture keeps its earlier value.
            if (g_graphic) {
                g_graphic->PreloadTexture(name);
                m_texture = g_graphic->GetTexture(name);
            }
        } else if (IsKey(line, "Position")) {
            // Position is tested before PositionVariance, and other pairs follow the same pattern,
            // so the chain depends on IsKey matching the whole key and not just its beginning.
            ReadVector(line, m_position);
            SetEmitterPosition(m_position);
        } else if (IsKey(line, "PositionVariance")) {
            ReadVector(line, m_positionVariance);
        } else if (IsKey(line, "Speed")) {
            ReadVector(line, m_speed);
        } else if (IsKey(line, "SpeedVariance")) {
            ReadVector(line, m_speedVariance);
        } else if (IsKey(line, "Acceleration")) {
            ReadVector(line, m_acceleration);
        } else if (IsKey(line, "AccelerationVariance")) {
            ReadVector(line, m_accelerationVariance);
        } else if (IsKey(line, "LifeTime")) {
            m_lifeTime = ReadFloat(line);
        } else if (IsKey(line, "LifeTimeVariance")) {
            m_lifeTimeVariance = ReadFloat(line);
        } else if (IsKey(line, "StartColor")) {
            ReadColor(line, m_startColor);
        } else if (IsKey(line, "StartColorVariance")) {
            ReadColor(line, m_startColorVariance);
        } else if (IsKey(line, "EndColor")) {
            ReadColor(line, m_endColor);
        } else if (IsKey(line, "EndColorVariance")) {
            ReadColor(line, m_endColorVariance);
        } else if (IsKey(line, "StartPointSize")) {
            m_startPointSize = ReadFloat(line);
        } else if (IsKey(line, "StartPointSizeVariance")) {
            m_startPointSizeVariance = ReadFloat(line);
        } else if (IsKey(line, "EndPointSize")) {
            m_endPointSize = ReadFloat(line);
        } else if (IsKey(line, "EndPointSizeVariance")) {
            m_endPointSizeVariance = ReadFloat(line);
        } else if (IsKey(line, "EmitPerSecond")) {
            m_emitPerSecond = ReadFloat(line);
        } else if (IsKey(line, "EmitPerSecondVariance")) {
            m_emitPerSecondVariance = ReadFloat(line);
        } else if (IsKey(line, "VariablePointSize")) {
            m_variablePointSize = ReadBool(line);
        } else if (IsKey(line, "StartEffect")) {
            m_startEffect = ReadBool(line);
        } else if (IsKey(line, "SourceParticles")) {
            m_sourceParticles = ReadShort(line);
        } else if (IsKey(line, "Blending")) {
            m_blending = ReadShort(line);
        } else {
            // An unknown key is logged and the loop goes on, so a misspelt line costs only its own
            // setting.
            Log(FormatText("CGrObjectParticleSystem::Reset - error at file %s line %i - unknow parameter",
                           fileName.c_str(), parser.GetLineNumber() - 1));
        }
    }
    // Runs after the loop so that it sees all the values, whatever order the file gives them in.
    PreRun();
}

} // namespace graphic
