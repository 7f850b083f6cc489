// Shows for the timeline's browser tests and benchmark, made in the page.
// `installShow` runs in the page (page.evaluate): it replaces the project's
// tracks with `ledTracks` LED tracks holding `clipsPerTrack` clips each
// (cycling through the effect types) and, with `audioSeconds`, one audio
// track holding one clip of a generated buffer that long, then rebuilds.

export function installShow({ ledTracks = 6, clipsPerTrack = 10, audioSeconds = 0, clipMs = 2000, gapMs = 500, durationMs = null }) {
    const types = ['solid', 'flash', 'strobe', 'wipe', 'chase', 'rainbow', 'scanner', 'meteor', 'fire', 'breathe',
        'heartbeat', 'sparkle', 'glitch', 'energy', 'alternate', 'rainbowHold'];
    const { stateManager } = window.app;
    const tracks = [];
    let n = 0;
    if (audioSeconds > 0) {
        const rate = 8000;
        const ctx = new OfflineAudioContext(1, Math.round(audioSeconds * rate), rate);
        const buffer = ctx.createBuffer(1, Math.round(audioSeconds * rate), rate);
        const data = buffer.getChannelData(0);
        for (let i = 0; i < data.length; i++) data[i] = Math.sin(i / 9) * (0.2 + 0.7 * Math.abs(Math.sin(i / rate)));
        stateManager.update((s) => { s.assets = { ...s.assets, buf_song: buffer }; }, { skipHistory: true });
        tracks.push({ id: 't_audio', type: 'audio', label: 'Song', groupId: null, clips: [
            { id: 'c_song', type: 'audio', startTime: 0, duration: audioSeconds * 1000, bufferId: 'buf_song', props: { name: 'song.wav' } },
        ] });
    }
    for (let t = 0; t < ledTracks; t++) {
        const clips = [];
        for (let i = 0; i < clipsPerTrack; i++) {
            clips.push({ id: `c_${t}_${i}`, type: types[n++ % types.length], startTime: i * (clipMs + gapMs) + (t % 3) * 250, duration: clipMs, props: {} });
        }
        tracks.push({ id: `t_${t}`, type: 'led', label: `LED ${t + 1}`, groupId: 'g_all', clips });
    }
    const end = Math.max(60000, clipsPerTrack * (clipMs + gapMs) + 1000, audioSeconds * 1000);
    stateManager.update((s) => {
        s.project.tracks = tracks;
        s.project.duration = durationMs ?? end;
        s.selection = [];
    }, { skipHistory: true });
    window.app.frames.flushNow();
    return tracks.reduce((sum, tr) => sum + tr.clips.length, 0);
}
