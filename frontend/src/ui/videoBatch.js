// The command line's batch export (`glowbard-studio --export-video A.glw B.glw
// -o DIR …`), run by the page of a window that is never shown: the desktop
// program hands the job over (App.TakeVideoBatch), the page reads each
// project file, decodes its audio, exports it with the studio's own export
// and reports one outcome per file (App.VideoBatchReport); VideoBatchDone
// ends the program with the exit status. Nothing of this touches the
// studio's open document.

import { messageOf } from '../core/ErrorHandler.js';

async function decodeAudio(ctx, audioFiles) {
    const assets = {};
    for (const [bufferId, dataURL] of Object.entries(audioFiles || {})) {
        const bytes = await (await fetch(dataURL)).arrayBuffer();
        assets[bufferId] = await ctx.decodeAudioData(bytes);
    }
    return assets;
}

async function exportOne({ app, exportVideo, ctx, file, options }) {
    const answer = await app.ReadProjectFile(file.input);
    if (!answer || answer.error) return { status: 'error', message: answer?.error || 'The file could not be read' };
    let project;
    try {
        project = JSON.parse(answer.projectJson);
    } catch (err) {
        return { status: 'error', message: `Not a project: ${messageOf(err)}` };
    }
    if (!project || typeof project !== 'object' || !Array.isArray(project.tracks)) return { status: 'error', message: 'Not a project: it has no tracks' };
    let assets;
    try {
        assets = await decodeAudio(ctx, answer.audioFiles);
    } catch (err) {
        return { status: 'error', message: `Its audio could not be decoded: ${messageOf(err)}` };
    }
    return exportVideo({ options, path: file.output, project, assets });
}

/** Runs the batch the desktop program holds, if any. */
export async function runVideoBatch({ app, exportVideo, audioService }) {
    const job = await app.TakeVideoBatch();
    if (!job || !Array.isArray(job.files) || job.files.length === 0) return;
    let failed = 0;
    try {
        await audioService.ensureInit({ resume: false });
        for (const file of job.files) {
            const started = performance.now();
            let outcome;
            try {
                outcome = await exportOne({ app, exportVideo, ctx: audioService.ctx, file, options: job.options || {} });
            } catch (err) {
                outcome = { status: 'error', message: messageOf(err) };
            }
            if (outcome.status !== 'ok') failed++;
            await app.VideoBatchReport(JSON.stringify({
                input: file.input, output: file.output, status: outcome.status, message: outcome.message || '',
                frames: outcome.frames || 0, seconds: (performance.now() - started) / 1000,
                drawSeconds: (outcome.drawMs || 0) / 1000, encodeSeconds: (outcome.encodeMs || 0) / 1000,
            }));
        }
    } catch (err) {
        failed++;
        console.error('Video batch failed:', err);
    } finally {
        await app.VideoBatchDone(failed > 0 ? '1' : '0');
    }
}
