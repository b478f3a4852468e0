// Copies of parts and scores, made through the score file's own writing and reading.
#include <memory>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/MidiPartners.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"

// Writes this part to a memory buffer, reads it back into a temporary score and lifts it out with
// TakePartAt. Returns null when writing or reading fails; otherwise the caller owns the copy.
std::unique_ptr<CPart> CPart::CloneInto(CScore* target) const {
    // A score of this part alone, read back over the target's document and counter: every object
    // comes back linked, numbered and with fresh ids.
    CScore scratch;
    if (target != nullptr) {
        scratch.AttachDocument(target->GetDocument(), target->GetIdCounter());
        scratch.AttachHost(target->GetHost());
    }
    CEnfWriter writer;
    writer.WriteHeader();
    writer.BeginRecord(scratch.GetTag(), scratch.GetId());
    // The list holds just this part's id, matching the single part saved below and the count of
    // one checked after reading.
    writer.WriteIdList({GetId()});
    scratch.WriteFields(writer);
    writer.EndRecord();
    Save(writer, false);
    if (writer.HasFailed()) return nullptr;
    CEnfReader reader;
    reader.InitFromBytes(writer.GetBuffer());
    if (!reader.ReadHeader() || !scratch.ReadObjects(reader) || scratch.GetPartCount() != 1) return nullptr;
    std::unique_ptr<CPart> copy = scratch.TakePartAt(0);
    // The temporary score is destroyed on return, so the copy must not keep a pointer to it.
    copy->SetScore(nullptr);
    return copy;
}

std::unique_ptr<CPart> CScore::TakePartAt(int32_t index) {
    if (index < 0 || index >= GetPartCount()) return nullptr;
    std::unique_ptr<CPart> part = std::move(m_parts[index]);
    m_parts.erase(m_parts.begin() + index);
    // The auto drum pointer does not own its part, so it is dropped before the caller can destroy
    // that part.
    if (m_pAutoDrumPart == part.get()) {
        m_pAutoDrumPart = nullptr;
        m_autoDrumPartId = 0;
    }
    // Taking index 1 of 4 moves the former parts 2 and 3 down to 1 and 2.
    RenumberParts();
    if (IMidiScorePartner* midi = GetMidi(); midi != nullptr && part->GetMidiPartner() != nullptr) {
        midi->RemovePart(*part->GetMidiPartner());
    }
    return part;
}

std::unique_ptr<CScore> CScore::Clone(IPropertiesOwner* document, CObjectIdCounter* idCounter,
                                      const CPart* only) const {
    auto clone = std::make_unique<CScore>();
    // Document, counter and host come first because CloneInto reads them from the clone for each
    // part.
    clone->AttachDocument(document, idCounter);
    clone->AttachHost(m_pHost);
    clone->m_textStyles = m_textStyles;
    clone->m_instrumentTemplates = m_instrumentTemplates;
    clone->m_drumStyles = m_drumStyles;
    clone->SetDefaultTempo(m_tempoNoteValue, m_tempoDots, m_tempoBeatsPerMinute);
    clone->m_title = m_title;
    clone->m_subtitle = m_subtitle;
    clone->m_scoreFlag = m_scoreFlag;
    for (const auto& part : m_parts) {
        if (only != nullptr && part.get() != only) continue;
        std::unique_ptr<CPart> copy = part->CloneInto(clone.get());
        // A part that cannot be copied is left out, so the clone may hold fewer parts than this
        // score.
        if (!copy) continue;
        // The unique_ptr is empty after the move below, so the address is kept for the auto drum
        // link.
        CPart* raw = copy.get();
        clone->AppendPart(std::move(copy));
        if (part.get() == m_pAutoDrumPart) {
            clone->m_pAutoDrumPart = raw;
            clone->m_autoDrumPartId = raw->GetId();
        }
    }
    return clone;
}
