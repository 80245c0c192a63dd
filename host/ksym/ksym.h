// Host interned symbols.
//
// A symbol is a text interned once per numbered namespace: using the same
// text in the same namespace again gives the same symbol, so symbols compare
// by identity. Interning is thread-safe; a symbol's text lives for the whole
// process.
#pragma once

class KSYM
{
public:
    // The null symbol: no namespace, no text.
    constexpr KSYM() = default;

    // Interns `text` in namespace `name_space`. A null text gives the null
    // symbol.
    static KSYM use(int name_space, const char* text);

    bool is_null() const { return m_text == nullptr; }
    int get_namespace() const { return m_namespace; }
    // Null for the null symbol.
    const char* get_text() const { return m_text; }

    friend bool operator==(KSYM a, KSYM b) { return a.m_text == b.m_text; }
    friend bool operator!=(KSYM a, KSYM b) { return a.m_text != b.m_text; }

private:
    constexpr KSYM(int name_space, const char* text) : m_namespace(name_space), m_text(text) {}

    int m_namespace = -1;
    const char* m_text = nullptr;  // the interned copy; unique per (namespace, text)
};
