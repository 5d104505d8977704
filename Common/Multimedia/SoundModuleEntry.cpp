// The entry of the client's sound module (see Client/SoundModule.h).
#include "Common/Multimedia/MultimediaSoundPlayer.h"
#include "Common/Multimedia/VoiceAudioSink.h"

extern "C" Q_DECL_EXPORT void qorvelInstallSound()
{
    MultimediaSoundPlayer::install();
    VoiceAudioSink::install();
}
