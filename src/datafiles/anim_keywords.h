#pragma once
// The node classes of an animation description: characters with their "animation" half (states,
// directions, pieces and sub-pieces naming sprite sheets) and their "order" half (references
// whose frames list order lists of piece paths), and the order numbering that turns the latter
// into per-piece draw-order numbers and per-direction repeat tables.
#include "datafiles/keyword.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Image {
class CDataBase;
}

namespace AnimStruct {

class CAnimKeyword;
class CStateKeyword;
class CDirectionKeyword;
class COrderKeyword;

// Draw-order lists and repeat tables, keyed by reference name (case-sensitive).
using OrderNumberMap = std::map<std::string, std::vector<int>>;

// A new option leaf named by the key when the value is not empty; otherwise none.
CDirectory* MakeOption(const std::string& key, const std::string& value);
// The C library's text-to-int reading: leading blanks, a sign, digits; 0 when there are none.
int DecimalValue(const std::string& text);

class CRootKeyword : public CKeyword {
public:
    const char* GetClassName() const override { return "AnimStruct::CRootKeyword"; }
    CDirectory* createNew(const std::string& key, const std::string& value) override;
    void Imagine(const std::string& path, CIncremental* context) override;
    virtual void SetNumbers();
};

class CCharKeyword : public CKeyword {
public:
    const char* GetClassName() const override { return "AnimStruct::CCharKeyword"; }
    CDirectory* createNew(const std::string& key, const std::string& value) override;
    void Imagine(const std::string& path, CIncremental* context) override;
    void CollectFiles(std::vector<std::string>& files, CAnimationRequest* request) override;
    virtual void SetNumbers();
};

class CAnimKeyword : public CKeyword {
public:
    const char* GetClassName() const override { return "AnimStruct::CAnimKeyword"; }
    CDirectory* createNew(const std::string& key, const std::string& value) override;
    void Imagine(const std::string& path, CIncremental* context) override;
};

class CStateKeyword : public CKeyword {
public:
    const char* GetClassName() const override { return "AnimStruct::CStateKeyword"; }
    CDirectory* createNew(const std::string& key, const std::string& value) override;
    void save(CStream* stream) override;
    void Imagine(const std::string& path, CIncremental* context) override;
    void CollectFiles(std::vector<std::string>& files, CAnimationRequest* request) override;
    virtual void SetFrameCount(int count) { m_frameCount = count; }
    virtual int GetFrameCount() { return m_frameCount; }
    // One frame on; past the last frame back to 0, counting the wrap.
    virtual void AdvanceFrame();
    virtual int GetFrame() { return m_currentFrame; }
    virtual void SetFrame(int frame) { m_currentFrame = frame; }

    int GetXOrigin() const { return m_xOrigin; }
    int GetYOrigin() const { return m_yOrigin; }
    void SetOrigin(int x, int y) {
        m_xOrigin = x;
        m_yOrigin = y;
    }
    int GetWrapCount() const { return m_wrapCount; }

private:
    int m_currentFrame = 0;
    int m_frameCount = 0;
    int m_wrapCount = 0;
    int m_xOrigin = 0;
    int m_yOrigin = 0;
};

class CDirectionKeyword : public CKeyword {
public:
    const char* GetClassName() const override { return "AnimStruct::CDirectionKeyword"; }
    CDirectory* createNew(const std::string& key, const std::string& value) override;
    ~CDirectionKeyword() override = default;
    void Imagine(const std::string& path, CIncremental* context) override;
    void CollectFiles(std::vector<std::string>& files, CAnimationRequest* request) override;
    // Numbers the piece at the dotted path for one frame of a reference.
    virtual void SetPieceNumbers(const std::string& piecePath, int& counter, int frame,
                                 const std::string& reference);
    // The repeat table of a reference: per frame -1 (a new frame) or the frame it repeats.
    virtual std::vector<int>* GetRle(const std::string& reference);

    OrderNumberMap& GetRleTables() { return m_rle; }

private:
    OrderNumberMap m_rle;
};

class CPieceKeyword : public CKeyword {
public:
    const char* GetClassName() const override { return "AnimStruct::CPieceKeyword"; }
    CDirectory* createNew(const std::string& key, const std::string& value) override;
    void dump() override;
    void save(CStream* stream) override;
    ~CPieceKeyword() override = default;
    void Imagine(const std::string& path, CIncremental* context) override;
    void CollectFiles(std::vector<std::string>& files, CAnimationRequest* request) override;
    virtual int ScoreGrid(int count, int columns, int rows);
    // Loads the sources, measures, crops and pastes them into a sheet saved at path + "tga".
    virtual void Build(const std::string& path);
    // Takes the settings of the previous build's node, or says the piece is new.
    virtual void same(const std::string& path, CIncremental* context);

    void ChooseGrid(int count);
    Image::CDataBase* MakeSheet(std::vector<Image::CDataBase*>& images);
    int CountPieces();
    void SetOrderNumbers(int& counter, int frame, const std::string& reference);

    const std::string& GetFileName() const { return m_fileName; }
    void SetFileName(const std::string& name) { m_fileName = name; }
    const std::string& GetPartName() const { return m_partName; }
    void SetPartName(const std::string& name) { m_partName = name; }
    const std::string& GetOrder() const { return m_order; }
    void SetOrder(const std::string& order) { m_order = order; }
    int GetFrameWidth() const { return m_frameWidth; }
    int GetFrameHeight() const { return m_frameHeight; }
    int GetPartOffsetX() const { return m_partOffsetX; }
    int GetPartOffsetY() const { return m_partOffsetY; }
    int GetXCount() const { return m_xCount; }
    int GetYCount() const { return m_yCount; }
    void SetFrameSize(int width, int height) {
        m_frameWidth = width;
        m_frameHeight = height;
    }
    void SetPartOffset(int x, int y) {
        m_partOffsetX = x;
        m_partOffsetY = y;
    }
    void SetGrid(int columns, int rows) {
        m_xCount = columns;
        m_yCount = rows;
    }
    OrderNumberMap& GetOrderNumbers() { return m_orderNumbers; }
    // The frame-rectangle reciprocals, -1 until first computed: 1/X, 1/Y and the two insets.
    float m_reciprocals[4] = {-1.0f, -1.0f, -1.0f, -1.0f};

protected:
    std::string m_fileName;
    std::string m_partName;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    int m_partOffsetX = 0;
    int m_partOffsetY = 0;
    int m_xCount = 0;
    int m_yCount = 0;
    std::string m_order;
    OrderNumberMap m_orderNumbers;
    std::vector<std::string> m_sources;
};

class CSubPieceKeyword : public CPieceKeyword {
public:
    const char* GetClassName() const override { return "AnimStruct::CSubPieceKeyword"; }
};

class COrderKeyword : public CKeyword {
public:
    const char* GetClassName() const override { return "AnimStruct::COrderKeyword"; }
    CDirectory* createNew(const std::string& key, const std::string& value) override;
    virtual void SetNumbers(CAnimKeyword* animation);
};

class COrderStateKeyword : public CKeyword {
public:
    const char* GetClassName() const override { return "AnimStruct::COrderStateKeyword"; }
    CDirectory* createNew(const std::string& key, const std::string& value) override;
    void Imagine(const std::string& path, CIncremental* context) override;
    virtual void SetNumbers(CStateKeyword* state);
};

class COrderDirectionKeyword : public CKeyword {
public:
    const char* GetClassName() const override { return "AnimStruct::COrderDirectionKeyword"; }
    CDirectory* createNew(const std::string& key, const std::string& value) override;
    void Imagine(const std::string& path, CIncremental* context) override;
    virtual void SetNumbers(CDirectionKeyword* direction);
};

class COrderRefKeyword : public CKeyword {
public:
    const char* GetClassName() const override { return "AnimStruct::COrderRefKeyword"; }
    CDirectory* createNew(const std::string& key, const std::string& value) override;
    void save(CStream* stream) override;
    ~COrderRefKeyword() override;
    void Imagine(const std::string& path, CIncremental* context) override;
    virtual void SetNumbers(CDirectionKeyword* direction);
    virtual void AddRleEntry(CDirectionKeyword* direction, int frame, const scripts::ValueList& frames,
                             const std::string& reference);

    scripts::CValue* GetFrames() const { return m_frames; }

private:
    scripts::CValue* m_frames = nullptr;
};

class COrderListKeyword : public CKeyword {
public:
    struct Entry {
        std::string path;
        int position = 0;
        int count = 0;
        int base = 0;
    };

    // This class keeps the base's class-name text.
    CDirectory* createNew(const std::string& key, const std::string& value) override;
    void save(CStream* stream) override;
    ~COrderListKeyword() override = default;
    void Imagine(const std::string& path, CIncremental* context) override;
    virtual void SetNumbers(CDirectionKeyword* direction, int frame, const std::string& reference);
    virtual const std::vector<std::string>& GetNames() { return m_names; }

    void MakeEntries();
    void AssignBases(CDirectionKeyword* direction);
    Entry& find(int position);
    const std::vector<Entry>& GetEntries() const { return m_entries; }

private:
    std::vector<std::string> m_names;
    std::vector<Entry> m_entries;
    int m_total = 0;
};

} // namespace AnimStruct
