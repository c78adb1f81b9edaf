// Model services the shell calls.
//
// pending: the model subsystem replaces this interim header and its
// placeholders.
#pragma once

// GL reset: the GL objects of every loaded model (the models stay loaded).
void cleanupmodels();
// Exit: deletes every loaded model.
void clearmodels();
