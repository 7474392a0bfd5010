/*
 * Tests the reader on real files, on small texts written in place and on malformed input. The
 * tests parse through a helper that registers the standard templates, then walk the object tree by
 * index or by type and read raw values in order with XDataReader. Values must be read in the
 * sequence and width their template declares, since a reader keeps its position between calls. The
 * last tests cover refusals, both as a thrown XFileError and as a result code with a message.
 */
#include <gtest/gtest.h>

#include "platform/mesh/x_file.h"
#include "platform/mesh/x_file_error.h"
#include "x_file_test_util.h"

using namespace plat::mesh;
using mesh_test::Parse;
using mesh_test::ReadTestFile;

namespace {

// Looks at direct children in file order and returns the first match, or null. It doesn't check
// for references, and a resolved reference reports its target's type, so one can be returned here
// as well.
const XFileData* FindChild(const XFileData& parent, const Guid& type) {
    for (size_t i = 0; i < parent.GetChildren(); ++i)
        if (parent.GetChild(i)->GetType() == type)
            return parent.GetChild(i);
    return nullptr;
}

// The Root frame's tree of the cube files: Root > Cube (frame) > Cube (mesh).
std::string DescribeCube(const XFileEnumObject& e) {
    // Just the top-level objects are listed, as template name, colon, object name. An unnamed
    // object leaves nothing after the colon, as in "AnimTicksPerSecond:;".
    std::string out;
    for (size_t i = 0; i < e.GetChildren(); ++i) {
        const XFileData* top = e.GetChild(i);
        out += top->GetTemplateName() + ":" + top->GetName() + ";";
    }
    return out;
}

TEST(XFileReader, ReadsTheCubeInTextBinaryAndCompressedFormAlike) {
    std::string forms[] = {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"};
    // Raw mesh data of the first form read, the text one; the binary and compressed forms must
    // then match it byte for byte.
    std::vector<uint8_t> firstMesh;
    for (const std::string& name : forms) {
        SCOPED_TRACE(name);
        auto e = Parse(ReadTestFile(name));
        EXPECT_EQ(DescribeCube(*e), "AnimTicksPerSecond:;Material:Material;Frame:Root;");
        // Index 2 follows from the order checked in the line above: ticks, material, then the Root
        // frame.
        const XFileData* root = e->GetChild(2);
        ASSERT_EQ(root->GetType(), TID_D3DRMFrame);
        const XFileData* matrix = FindChild(*root, TID_D3DRMFrameTransformMatrix);
        ASSERT_NE(matrix, nullptr);
        XDataReader m(matrix->Lock());
        float values[16];
        for (float& v : values)
            v = m.ReadFloat();
        // With four values to a row, index 6 is row 1, column 2 and index 9 is row 2, column 1.
        // Ones there, rather than at 5 and 10, mean that the matrix swaps the Y and Z axes.
        EXPECT_EQ(values[0], 1.0f);
        EXPECT_EQ(values[6], 1.0f);
        EXPECT_EQ(values[9], 1.0f);
        EXPECT_EQ(values[15], 1.0f);
        const XFileData* cube = FindChild(*root, TID_D3DRMFrame);
        ASSERT_NE(cube, nullptr);
        EXPECT_EQ(cube->GetName(), "Cube");
        const XFileData* mesh = FindChild(*cube, TID_D3DRMMesh);
        ASSERT_NE(mesh, nullptr);
        XDataReader r(mesh->Lock());
        // The mesh data begins with its vertex count: 24, or four corners for each of the six
        // sides.
        EXPECT_EQ(r.ReadU32(), 24u);
        auto raw = mesh->Lock();
        if (firstMesh.empty())
            firstMesh.assign(raw.begin(), raw.end());
        else
            EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.end()), firstMesh);
        // The material list refers to the top-level material by name.
        const XFileData* list = FindChild(*mesh, TID_D3DRMMeshMaterialList);
        ASSERT_NE(list, nullptr);
        const XFileData* material = list->GetChild(0);
        ASSERT_NE(material, nullptr);
        EXPECT_TRUE(material->IsReference());
        EXPECT_EQ(material->GetType(), TID_D3DRMMaterial);
        // Locking a reference gives the data of the object it names, so the first float is the red
        // part of the material's colour.
        XDataReader mr(material->Lock());
        EXPECT_NEAR(mr.ReadFloat(), 0.639216f, 1e-6);
        // SkinWeights holds a string: its raw data gives the index of the text.
        const XFileData* skin = mesh->GetChild(mesh->GetChildren() - 1);
        EXPECT_EQ(skin->GetTemplateName(), "SkinWeights");
        ASSERT_EQ(skin->GetStrings().size(), 1u);
        EXPECT_EQ(skin->GetStrings()[0], "Cube");
    }
}

// Counts this object, if it is a frame, and the frames below it. References must be skipped: an
// animation refers to its frame, and the reference reports the frame type, so following it would
// count that frame again.
int CountFrames(const XFileData& d) {
    int n = d.GetType() == TID_D3DRMFrame ? 1 : 0;
    for (size_t i = 0; i < d.GetChildren(); ++i)
        if (!d.GetChild(i)->IsReference())
            n += CountFrames(*d.GetChild(i));
    return n;
}

TEST(XFileReader, ReadsFramesAndTheAnimationSetOfAnExportedCharacter) {
    auto e = Parse(ReadTestFile("BCN_Epileptic.X"));
    // This count takes in nested frames, while the loop further down counts frames at the top
    // level, where one is enough.
    int allFrames = 0;
    for (size_t i = 0; i < e->GetChildren(); ++i)
        allFrames += CountFrames(*e->GetChild(i));
    EXPECT_EQ(allFrames, 57);
    int frames = 0, sets = 0;
    const XFileData* set = nullptr;
    for (size_t i = 0; i < e->GetChildren(); ++i) {
        if (e->GetChild(i)->GetType() == TID_D3DRMFrame)
            ++frames;
        if (e->GetChild(i)->GetType() == TID_D3DRMAnimationSet) {
            ++sets;
            set = e->GetChild(i);
        }
    }
    EXPECT_EQ(sets, 1);
    EXPECT_GE(frames, 1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetName(), "Epileptisch");
    // One animation per frame, each naming its frame by reference.
    ASSERT_EQ(set->GetChildren(), 57u);
    for (size_t i = 0; i < set->GetChildren(); ++i) {
        // The reference comes first in each animation, before its options and keys.
        const XFileData* ref = set->GetChild(i)->GetChild(0);
        ASSERT_TRUE(ref->IsReference());
        EXPECT_TRUE(ref->IsResolved());
        EXPECT_EQ(ref->GetType(), TID_D3DRMFrame) << ref->GetName();
    }
    const XFileData* animation = set->GetChild(0);
    ASSERT_EQ(animation->GetType(), TID_D3DRMAnimation);
    EXPECT_EQ(animation->GetName(), "Anim-Epileptisch-Torso");
    const XFileData* ref = animation->GetChild(0);
    EXPECT_TRUE(ref->IsReference());
    EXPECT_EQ(ref->GetType(), TID_D3DRMFrame);
    EXPECT_EQ(ref->GetName(), "Torso");
    const XFileData* options = animation->GetChild(1);
    ASSERT_EQ(options->GetType(), TID_D3DRMAnimationOptions);
    XDataReader o(options->Lock());
    EXPECT_EQ(o.ReadU32(), 1u);
    EXPECT_EQ(o.ReadU32(), 0u);
    const XFileData* key = animation->GetChild(2);
    ASSERT_EQ(key->GetType(), TID_D3DRMAnimationKey);
    XDataReader k(key->Lock());
    EXPECT_EQ(k.ReadU32(), 0u); // rotation
    EXPECT_EQ(k.ReadU32(), 1u); // one key
    EXPECT_EQ(k.ReadU32(), 0u); // time
    EXPECT_EQ(k.ReadU32(), 4u); // values
    // The values are plus and minus the square root of one half. Their squares add up to 1, so in
    // a unit quaternion the two remaining values would be zero.
    EXPECT_NEAR(k.ReadFloat(), 0.707107f, 1e-6);
    EXPECT_NEAR(k.ReadFloat(), -0.707107f, 1e-6);
}

TEST(XFileReader, PassesOverObjectsOfUnknownTemplates) {
    // Gadget has no registered template, so its body must be skipped by matching braces. The inner
    // pair has to be counted, and the brace inside the quotes must not close anything; otherwise
    // the skip would end early and Header would not be found.
    auto e = Parse("xof 0302txt 0064\n"
                   "Gadget thing { 1; 2; { nested; \"}\" } }\n"
                   "Header { 1; 0; 1; }\n");
    ASSERT_EQ(e->GetChildren(), 1u);
    EXPECT_EQ(e->GetChild(0)->GetType(), TID_D3DRMHeader);
    XDataReader r(e->GetChild(0)->Lock());
    // Header holds two 16-bit values and then a 32-bit one, so the widths of these reads matter.
    EXPECT_EQ(r.ReadU16(), 1u);
    EXPECT_EQ(r.ReadU16(), 0u);
    EXPECT_EQ(r.ReadU32(), 1u);
}

TEST(XFileReader, TemplateNamesIgnoreCase) {
    auto e = Parse("xof 0303txt 0032\n"
                   "TextureFileName { \"wall.dds\"; }\n"
                   "HEADER { 1; 0; 1; }\n");
    ASSERT_EQ(e->GetChildren(), 2u);
    EXPECT_EQ(e->GetChild(0)->GetType(), TID_D3DRMTextureFilename);
    EXPECT_EQ(e->GetChild(1)->GetType(), TID_D3DRMHeader);
}

TEST(XFileReader, NamesThatLookLikeNumbers) {
    // The name must stay text: taken as an integer, 01 would become 1 and lose its leading zero,
    // and the reference inside the animation would no longer match the frame's name.
    auto e = Parse("xof 0303txt 0032\n"
                   "Frame 01 { }\n"
                   "AnimationSet { Animation { { 01 } } }\n");
    ASSERT_EQ(e->GetChildren(), 2u);
    EXPECT_EQ(e->GetChild(0)->GetName(), "01");
    const XFileData* ref = e->GetChild(1)->GetChild(0)->GetChild(0);
    EXPECT_TRUE(ref->IsResolved());
    EXPECT_EQ(ref->GetName(), "01");
}

TEST(XFileReader, UsesTemplatesTheFileDeclares) {
    // The first array dimension comes from the member n read just before it. With n = 2, v[n][2]
    // takes 2 * 2 = 4 floats, so the data is 4 + 16 = 20 bytes, and nothing may remain after the
    // reads below.
    auto e = Parse("xof 0303txt 0032\n"
                   "template Pair { <11111111-2222-3333-4444-555555555555> DWORD n; array FLOAT v[n][2]; }\n"
                   "Pair p { 2; 1.5, 2.5, 3.5, 4.5;; }\n");
    ASSERT_EQ(e->GetChildren(), 1u);
    EXPECT_EQ(e->GetChild(0)->GetType().ToString(), "11111111-2222-3333-4444-555555555555");
    XDataReader r(e->GetChild(0)->Lock());
    EXPECT_EQ(r.ReadU32(), 2u);
    for (float expected : {1.5f, 2.5f, 3.5f, 4.5f})
        EXPECT_EQ(r.ReadFloat(), expected);
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(XFileReader, StandardTemplatesJoinThoseAlreadyRegistered) {
    XFile plain;
    plain.RegisterStandardTemplates();
    ASSERT_NE(plain.Templates().Find("Mesh"), nullptr);
    // Registering a file's own template first must not stop the standard set from being added, so
    // the size comes out one above that of the plain object.
    XFile own;
    own.RegisterTemplates("xof 0303txt 0032\n"
                          "template Pair { <11111111-2222-3333-4444-555555555555> DWORD n; }\n");
    own.RegisterStandardTemplates();
    EXPECT_NE(own.Templates().Find("Pair"), nullptr);
    EXPECT_NE(own.Templates().Find("Mesh"), nullptr);
    EXPECT_EQ(own.Templates().Size(), plain.Templates().Size() + 1);
    // Created after Pair was registered on another object, this one must still have the plain
    // size, which shows that templates are kept per object and not shared.
    XFile again;
    again.RegisterStandardTemplates();
    EXPECT_EQ(again.Templates().Size(), plain.Templates().Size());
    EXPECT_EQ(again.Templates().Find("Mesh")->guid, TID_D3DRMMesh);
}

// The bytes are a std::string because some cases contain zero bytes, which would cut a C string
// short.
struct BadFile {
    const char* what;
    std::string bytes;
};

TEST(XFileReader, RefusesMalformedFilesWithAClearError) {
    // Binary cases give their length explicitly because of embedded zeros. The truncated one
    // announces a name of 16 bytes and supplies 3. The list case announces 0x0FFFFFFF integers
    // with almost no data behind them. The bad block states a total of 64, which is the 16-byte
    // header plus 48 inflated bytes, so its sizes agree and the fault lies in the stream itself.
    // In the nested arrays, four levels of 90 ask for 90^4 = 65,610,000 empty elements that take
    // no input, so the file's length alone can't bound the work.
    const BadFile cases[] = {
        {"empty", ""},
        {"no signature", "xyz 0303txt 0032"},
        {"bad format", "xof 0303abc 0032"},
        {"bad float size", "xof 0303txt 0016"},
        {"truncated object", "xof 0303txt 0032\nHeader { 1; 0;"},
        {"missing value", "xof 0303txt 0032\nHeader { 1; 0; }"},
        {"too many values", "xof 0303txt 0032\nHeader { 1; 0; 1; 5; }"},
        {"float for integer", "xof 0303txt 0032\nHeader { 1.5; 0; 1; }"},
        {"huge count", "xof 0303txt 0032\nMesh { 4000000000; 1;2;3;; }"},
        {"unterminated string", "xof 0303txt 0032\nTextureFilename { \"abc; }"},
        {"bad guid", "xof 0303txt 0032\ntemplate T { <1234> }"},
        {"self loop", "xof 0303txt 0032\nFrame A { { A } }"},
        {"deep nesting", "xof 0303txt 0032\n" +
                             [] {
                                 // None of the 300 frames is closed, so the text also ends inside
                                 // an open object.
                                 std::string s;
                                 for (int i = 0; i < 300; ++i)
                                     s += "Frame {";
                                 return s;
                             }()},
        {"nested arrays of empty templates",
         "xof 0303txt 0032\n"
         "template E { <11111111-2222-3333-4444-000000000001> }\n"
         "template F { <11111111-2222-3333-4444-000000000002> array E e[90]; }\n"
         "template G { <11111111-2222-3333-4444-000000000003> array F f[90]; }\n"
         "template H { <11111111-2222-3333-4444-000000000004> array G g[90]; }\n"
         "template I { <11111111-2222-3333-4444-000000000005> array H h[90]; array I i[90]; DWORD x; }\n"
         "I { }"},
        {"recursive template",
         "xof 0303txt 0032\ntemplate R { <11111111-2222-3333-4444-555555555555> R r; }\nR { }"},
        {"truncated binary", std::string("xof 0303bin 0032\x01\x00\x10\x00\x00\x00Hea", 25)},
        {"binary list beyond end",
         std::string("xof 0303bin 0032\x01\x00\x06\x00\x00\x00Header\x0a\x00\x06\x00"
                     "\xff\xff\xff\x0f\x01\x00\x00\x00",
                     38)},
        {"bad compressed block", std::string("xof 0303bzip0032\x40\x00\x00\x00\x30\x00\x08\x00"
                                             "CKxxxxxx",
                                             32)},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Parse(c.bytes);
            // Reached just when Parse returns normally. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const XFileError& e) {
            // rfind with position 0 tests whether the message starts with the prefix, without
            // searching further into it.
            EXPECT_EQ(std::string(e.what()).rfind("X file: ", 0), 0u) << e.what();
        }
    }
}

TEST(XFileReader, RefusesCompressedFilesThatStateTooLargeASize) {
    // The size follows the 16-byte header in little-endian order and counts that header. Bytes 10
    // 00 10 00 read as 0x00100010, or 1 MiB + 16; bytes 10 00 00 20 read as 0x20000010, or 512 MiB
    // + 16.
    const BadFile cases[] = {
        {"1 MiB stated for 16 bytes",
         std::string("xof 0303bzip0032\x10\x00\x10\x00\x30\x00\x08\x00CKxxxxxx", 32)},
        {"512 MiB stated for 1 MiB",
         std::string("xof 0303bzip0032\x10\x00\x00\x20", 20) + std::string(1 << 20, '\0')},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Parse(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const XFileError& e) {
            // The blocks in these files are malformed too, so an error alone would prove little.
            // The wording shows that the stated size was the reason for refusal.
            EXPECT_NE(std::string(e.what()).find("states an inflated size of"), std::string::npos)
                << e.what();
        }
    }
}

TEST(XFileReader, AnswersACodeWhenAskedWithoutExceptions) {
    XFile file;
    file.RegisterStandardTemplates();
    std::unique_ptr<XFileEnumObject> out;
    std::string error;
    // This overload reports through its return value and the error string. After a failure the
    // object pointer must be empty, and the same variables must work again for the successful call
    // below.
    EXPECT_EQ(file.CreateEnumObject("xof 0303txt 0032\nHeader { 1; }", &out, &error), kResultInvalidData);
    EXPECT_FALSE(out);
    EXPECT_NE(error.find("expected an integer"), std::string::npos) << error;
    EXPECT_EQ(file.CreateEnumObject("xof 0303txt 0032\nHeader { 1; 2; 3; }", &out, &error), kResultOk);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetChildren(), 1u);
}

} // namespace
