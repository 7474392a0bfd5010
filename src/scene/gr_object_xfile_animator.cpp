/*
 * Drives a group of frame animators as one by passing each playback command to them in the order
 * they were added. Playback state lives in those animators, so a command reaches only the ones
 * registered when it is called. The group itself keeps the longest length seen, and its first
 * animator answers for all when the playing state or current frame is asked for.
 */
#include "scene/gr_object_xfile_animator.h"

#include <algorithm>

namespace graphic {

void CGrObjectXFileAnimator::AddFrameAnimator(CGrObjectXFileFrameAnimator* animator, std::uint32_t length) {
    // Added before the length check so that a new longest animator gets the new end too: after one
    // of length 30, adding one of 50 sets the end of both to 50.
    m_animators.push_back(animator);
    if (length > m_length) {
        m_length = length;
        SetEnd(length);
    }
}

void CGrObjectXFileAnimator::RemoveFrameAnimator(CGrObjectXFileFrameAnimator* animator) {
    // Only the pointer leaves the list; the animator is not deleted, and one that is not listed
    // changes nothing.
    m_animators.erase(std::remove(m_animators.begin(), m_animators.end(), animator), m_animators.end());
}

void CGrObjectXFileAnimator::SetEnd(std::uint32_t end) {
    for (CGrObjectXFileFrameAnimator* a : m_animators)
        a->SetEnd(end);
}

void CGrObjectXFileAnimator::Play() {
    for (CGrObjectXFileFrameAnimator* a : m_animators)
        a->Play();
}

void CGrObjectXFileAnimator::Stop() {
    for (CGrObjectXFileFrameAnimator* a : m_animators)
        a->Stop();
}

void CGrObjectXFileAnimator::Seek(std::uint32_t frame) {
    for (CGrObjectXFileFrameAnimator* a : m_animators)
        a->Seek(frame);
}

void CGrObjectXFileAnimator::SetBoundaries(std::uint32_t start, std::uint32_t end) {
    for (CGrObjectXFileFrameAnimator* a : m_animators)
        a->SetBoundaries(start, end);
}

void CGrObjectXFileAnimator::SetLoop(bool loop) {
    for (CGrObjectXFileFrameAnimator* a : m_animators)
        a->SetLoop(loop);
}

void CGrObjectXFileAnimator::SetDirection(int direction) {
    for (CGrObjectXFileFrameAnimator* a : m_animators)
        a->SetDirection(direction);
}

void CGrObjectXFileAnimator::SetFps(float fps) {
    for (CGrObjectXFileFrameAnimator* a : m_animators)
        a->SetFps(fps);
}

void CGrObjectXFileAnimator::Update() {
    for (CGrObjectXFileFrameAnimator* a : m_animators)
        a->Update();
}

void CGrObjectXFileAnimator::SetClock(CGrObjectXFileFrameAnimator::Clock clock) {
    for (CGrObjectXFileFrameAnimator* a : m_animators)
        a->SetClock(clock);
}

bool CGrObjectXFileAnimator::IsPlaying() {
    // The empty check must come first, since front() is undefined on an empty vector.
    return !m_animators.empty() && m_animators.front()->IsPlaying();
}

int CGrObjectXFileAnimator::GetFrame() {
    return m_animators.empty() ? 0 : m_animators.front()->GetFrame();
}

} // namespace graphic
