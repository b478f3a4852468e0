#pragma once

class CLocContext;
class CScoreBuilder;
class IProgressJob;
struct TRecogPage;
struct TStaveTable;

// The page's text recognizer as the symbol stage drives it. Reading text lines comes with the text
// recognition; until then it reads nothing and notes its calls in the context's pass log.
class CTextRecognizer {
public:
    CTextRecognizer(CScoreBuilder* builder, CLocContext* context) : m_builder(builder), m_context(context) {}
    void RecognizePage(TRecogPage& page, TStaveTable& table, IProgressJob* progress);
    void EmitText(CLocContext& context);
    CScoreBuilder* Builder() const { return m_builder; }

private:
    CScoreBuilder* m_builder;
    CLocContext* m_context;
};
