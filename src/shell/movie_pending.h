// The movie recorder as the frame swap, the GL reset and the exit call it.
//
// pending: the movie recorder replaces this interim header and its
// placeholders.
#pragma once

namespace movieencoder
{
    // True while a movie is being recorded.
    bool isrecording();
    // Hands the frame to the recorder (with the overlay when set).
    void capture(bool overlay);
    // GL reset: releases the recorder's GL objects.
    void cleanupgl();
    // Stops a recording.
    void stop();
}
