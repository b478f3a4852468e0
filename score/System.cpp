/*
 * Registers systems with the object factory under their tag and finds a system's part through its
 * manager, giving null while no manager is set.
 */
#include "score/System.h"

#include "score/EnfVersion.h"
#include "score/ObjectFactory.h"
#include "score/SystemManager.h"

namespace {

const bool registered = CObjectFactory::Register(
    enf::Tag("syst"),
    [](uint32_t, uint32_t id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CSystem>(id); });

}  // namespace

CSystem::CSystem(uint32_t id) : CScoreObject(enf::Tag("syst"), id) {}

CSystem::~CSystem() = default;

CPart* CSystem::GetPart() const { return m_pManager != nullptr ? m_pManager->GetPart() : nullptr; }
