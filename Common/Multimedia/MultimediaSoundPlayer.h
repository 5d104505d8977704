#pragma once
// The sound player of the programs: plays WAVE files through Qt Multimedia's sound effects, made for
// short sounds of the user interface. The media objects live on the main thread; a sound may be
// played and stopped from any thread.
#include "Common/SoundPlayer.h"

class MultimediaSoundPlayer : public ISoundPlayer
{
public:
    // A readable regular file loads; whether it can be played shows when it plays (a sound that cannot
    // be played ends at once, as stopped).
    std::shared_ptr<ISound> loadSound(const QString& path) override;

    // Makes this player the default of the process.
    static void install();
};
