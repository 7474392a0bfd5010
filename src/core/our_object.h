/*
 * Gives derived classes a stored name and a virtual destructor, so deleting through a base pointer
 * runs the full cleanup.
 */
#pragma once
// The common base of the engine's classes.
#include <string>

class COurObject {
public:
    COurObject() = default;
    virtual const char* GetClassName() const { return "COurObject"; }
    virtual bool AlwaysTrue() const { return true; }
    virtual ~COurObject() = default;

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }

protected:
    std::string m_name;
};
