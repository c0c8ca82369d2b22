/*
 * Holds the strings under which settings are stored, as compile-time constants that several source
 * files can include without a second definition arising. Apart from lastSelectedDeviceUID, each
 * string is a group, a dot and an entry, and the constant's name joins the two in camel case. The
 * compiler catches a mistyped constant but not a mistyped string, and two constants given the same
 * text would silently share one stored value. QLatin1String only points at the literal and reads
 * each byte as one character, so the text has to stay ASCII.
 */
#pragma once

#include <QLatin1String>

// Every key of the settings file, written once. The keys are stored as they
// stand here; renaming one orphans what users already have.
namespace SettingsKeys {
inline constexpr QLatin1String analysisAutoSummary{"analysis.autoSummary"};
inline constexpr QLatin1String appDemoMode{"app.demoMode"};
inline constexpr QLatin1String participantDetailTab{"participant.detailTab"};
inline constexpr QLatin1String appLanguage{"app.language"};
inline constexpr QLatin1String appearanceColorScheme{"appearance.colorScheme"};
inline constexpr QLatin1String assemblyAIApiKey{"assemblyAI.apiKey"};
inline constexpr QLatin1String assemblyAIDefaultLanguage{"assemblyAI.defaultLanguage"};
inline constexpr QLatin1String audioBitrate{"audio.bitrate"};
inline constexpr QLatin1String audioChannels{"audio.channels"};
inline constexpr QLatin1String authProjectURL{"auth.projectURL"};
inline constexpr QLatin1String authPublicKey{"auth.publicKey"};
inline constexpr QLatin1String backendBaseURL{"backend.baseURL"};
inline constexpr QLatin1String debugDumpFolderPath{"debug.dumpFolderPath"};
inline constexpr QLatin1String debugEnabled{"debug.enabled"};
inline constexpr QLatin1String exportAgentPromptTemplate{"export.agentPromptTemplate"};
inline constexpr QLatin1String exportCopyAgentPromptOnExport{"export.copyAgentPromptOnExport"};
inline constexpr QLatin1String exportFormat{"export.format"};
// A separate key from obsidianVaultPath: a value written under one is not seen under the other.
inline constexpr QLatin1String exportObsidianVaultPath{"export.obsidianVaultPath"};
inline constexpr QLatin1String exportUseObsidian{"export.useObsidian"};
inline constexpr QLatin1String exportVaultName{"export.vaultName"};
// The one key without a group. Adding a group for uniformity would change the stored name and lose
// the saved value.
inline constexpr QLatin1String lastSelectedDeviceUID{"lastSelectedDeviceUID"};
inline constexpr QLatin1String libraryDetailTab{"library.detailTab"};
inline constexpr QLatin1String librarySortAscending{"library.sortAscending"};
inline constexpr QLatin1String librarySortField{"library.sortField"};
inline constexpr QLatin1String libraryStatusFilter{"library.statusFilter"};
// The V1 and V24 endings in this group are part of the stored string; a changed number makes a key
// that reads as not yet set.
inline constexpr QLatin1String migrationAttendeesLegacyHarvestV1{"migration.attendeesLegacyHarvestV1"};
inline constexpr QLatin1String migrationAttendeesLegacyPairsV1{"migration.attendeesLegacyPairsV1"};
inline constexpr QLatin1String migrationCustomerRelationshipV24{"migration.customerRelationshipV24"};
inline constexpr QLatin1String migrationJunctionBackup{"migration.junctionBackup"};
// Begins with the whole text of the key above, so a search by prefix for that one would also match
// this one.
inline constexpr QLatin1String migrationJunctionBackupUnrestored{"migration.junctionBackupUnrestored"};
inline constexpr QLatin1String migrationJunctionColumns{"migration.junctionColumns"};
inline constexpr QLatin1String notificationsAuthRequested{"notifications.authRequested"};
inline constexpr QLatin1String obsidianVaultPath{"obsidian.vaultPath"};
inline constexpr QLatin1String onboardingCompleted{"onboarding.completed"};
inline constexpr QLatin1String openaiApiKey{"openai.apiKey"};
inline constexpr QLatin1String postMeetingReviewSheetEnabled{"postMeeting.reviewSheetEnabled"};
inline constexpr QLatin1String profileAutoUpdateEnabled{"profile.autoUpdateEnabled"};
inline constexpr QLatin1String recordingDefaultFolderPath{"recording.defaultFolderPath"};
inline constexpr QLatin1String soundEffectsEnabled{"sound.effectsEnabled"};
inline constexpr QLatin1String storeDamageFound{"store.damageFound"};
inline constexpr QLatin1String storeLastIntegrityCheck{"store.lastIntegrityCheck"};
inline constexpr QLatin1String speakersAutoConfirmed{"speakers.autoConfirmed"};
inline constexpr QLatin1String transcriptionThroughputFactor{"transcription.throughputFactor"};
inline constexpr QLatin1String transcriptionThroughputSamples{"transcription.throughputSamples"};
inline constexpr QLatin1String voiceMemosAccessBookmark{"voiceMemos.accessBookmark"};
inline constexpr QLatin1String voiceMemosCustomFolderPath{"voiceMemos.customFolderPath"};
inline constexpr QLatin1String whatsNewLastSeenVersion{"whatsNew.lastSeenVersion"};
} // namespace SettingsKeys
