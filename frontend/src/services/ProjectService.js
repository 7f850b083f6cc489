// Project operations (new, open, save, save as, export, upload) over the back-end
// adapter. Every operation answers a result record {success, message[, path]}.

import { createInitialState } from '../core/StateManager.js';
import { RESULT, getBackend } from '../core/backend.js';
import { messageOf } from '../core/ErrorHandler.js';
import { findProfileOverlaps, formatProfileOverlaps } from '../core/propIds.js';
import { APP_EVENTS, sendAppEvent } from '../core/events.js';

const ok = (message, extra = {}) => ({ success: true, message, ...extra });
const fail = (message) => ({ success: false, message });

// The name an audio clip shows for a buffer of the document, else the buffer id.
function audioNameOf(project, bufferId) {
    for (const track of project.tracks || []) {
        for (const clip of track?.clips || []) {
            if (clip?.bufferId === bufferId && typeof clip.props?.name === 'string' && clip.props.name) return clip.props.name;
        }
    }
    return bufferId;
}

export class ProjectService {
    /**
     * @param {import('../core/StateManager.js').StateManager} stateManager
     * @param {import('./AudioService.js').AudioService} audioService
     * @param {object} [backend] the adapter (default: getBackend())
     * @param {{showConfirm?: (message: string) => Promise<boolean>, eventTarget?: EventTarget}} [options]
     */
    constructor(stateManager, audioService, backend = getBackend(), options = {}) {
        this.stateManager = stateManager;
        this.audioService = audioService;
        this.backend = backend;
        this.showConfirm = options.showConfirm || (async (message) => globalThis.confirm?.(message) ?? true);
        this.eventTarget = options.eventTarget || globalThis.window || null;
        // Beat grids of the audio ({export(bufferId), import(bufferId, grid)}): saved
        // beside the document as project.beatGrids and handed back on open.
        this.beatGrids = options.beatGrids || null;
    }

    hasUnsavedChanges() {
        return this.stateManager.get('isDirty') === true;
    }

    getProjectName() {
        return this.stateManager.get('project.name') || 'Untitled';
    }

    getFilePath() {
        return this.stateManager.get('filePath');
    }

    // The document as saved: each audio file's source (a data URL, or the address
    // at which the back end holds a file it opened) in a separate map, each audio
    // clip pointing at its archive entry. The state itself is left untouched.
    prepareProjectData() {
        const project = JSON.parse(JSON.stringify(this.stateManager.get('project')));
        const audio = {};
        for (const track of project.tracks || []) {
            if (track.type !== 'audio') continue;
            for (const clip of track.clips || []) {
                if (!clip.bufferId) continue;
                const source = this.audioService.getAudioSource(clip.bufferId);
                if (!source) continue;
                audio[clip.bufferId] = source;
                clip.props = clip.props || {};
                clip.props.audioSrcPath = `audio/${clip.bufferId}.bin`;
                delete clip.props.sourceData;
            }
        }
        if (this.beatGrids) {
            const grids = {};
            for (const bufferId of Object.keys(audio)) {
                const grid = this.beatGrids.export(bufferId);
                if (grid) grids[bufferId] = grid;
            }
            if (Object.keys(grids).length > 0) project.beatGrids = grids;
        }
        return { project, audio };
    }

    async save(path = null, forceSaveAs = false, silent = false, options = {}) {
        const allowPrompt = options.allowPrompt !== false;
        try {
            if (!this.backend.capabilities.fileIO) return fail('Save is not available in the online version');
            let target = path || this.stateManager.get('filePath');
            if (forceSaveAs || !target) {
                if (!allowPrompt) return fail('Auto-save skipped: no save path yet');
                target = await this.backend.requestSavePath();
                if (!target) return fail('Save cancelled');
            }
            const { project, audio } = this.prepareProjectData();
            const answer = await this.backend.saveProjectToPath(target, JSON.stringify(project), audio, { allowPrompt });
            if (answer.status !== RESULT.OK) return fail(answer.message);
            this.stateManager.update((s) => {
                s.filePath = target;
                s.isDirty = false;
            }, { skipHistory: true, paths: ['filePath', 'isDirty'] });
            return ok(silent ? '' : 'Project Saved', { path: target });
        } catch (err) {
            return fail(`Save Error: ${messageOf(err)}`);
        }
    }

    _stopAudio() {
        if (this.stateManager.get('playback.isPlaying')) sendAppEvent(this.eventTarget, APP_EVENTS.STOP_PLAYBACK);
        this.audioService.clearAll();
    }

    async load() {
        if (!this.backend.capabilities.fileIO) return fail('Load is not available in the online version');
        return this._open(() => this.backend.loadProject());
    }

    /**
     * Opens the project file handed to the program from outside (its command
     * line, or a later launch while it runs): read, checked and reported as
     * Open's chosen file is. The user did not start this in the window, so
     * unsaved changes are asked about first. "Load cancelled" when nothing is
     * waiting or the user keeps the changes.
     */
    async openRequested() {
        let request;
        try {
            if (typeof this.backend.takeOpenRequest !== 'function') return fail('Load cancelled');
            request = await this.backend.takeOpenRequest();
            if (!request || !request.id) return fail('Load cancelled');
            if (this.hasUnsavedChanges()) {
                const yes = await this.showConfirm(`You have unsaved changes. Open "${request.name}" anyway?`);
                if (!yes) return fail('Load cancelled');
            }
        } catch (err) {
            return fail(`Load Error: ${messageOf(err)}`);
        }
        return this._open(() => this.backend.loadRequestedProject(String(request.id)));
    }

    // Reads the back end's answer ({projectJson, audioFiles, filePath, error})
    // and, when it holds a document, makes it the open project.
    async _open(read) {
        let refused = null; // the audio of an answer that does not become the open project
        try {
            const answer = await read();
            if (!answer || answer.error === 'Cancelled') return fail('Load cancelled');
            if (answer.error) return fail(answer.error);
            refused = Object.values(answer.audioFiles || {});
            const project = JSON.parse(answer.projectJson);
            // Only a document object is a project: a list, a number, a text or
            // true would replace the state with something nothing can show.
            if (!project || typeof project !== 'object' || Array.isArray(project)) return fail('Invalid project file');
            refused = null;
            if (!project.version) project.version = '1.0.0';
            // Beat grids live beside the decoded audio, not in the document (older files have none).
            const grids = project.beatGrids;
            delete project.beatGrids;

            this._stopAudio();
            const state = createInitialState();
            state.project = project;
            state.filePath = answer.filePath;
            state.isDirty = false;
            this.stateManager.replaceState(state, true);

            if (this.beatGrids && grids && typeof grids === 'object' && !Array.isArray(grids)) {
                for (const [bufferId, grid] of Object.entries(grids)) this.beatGrids.import(bufferId, grid);
            }
            const undecoded = [];
            for (const [bufferId, source] of Object.entries(answer.audioFiles || {})) {
                try {
                    await this.audioService.loadAudioFromUrl(bufferId, source);
                } catch (err) {
                    console.error(`Failed to load audio buffer ${bufferId}:`, err);
                    undecoded.push(audioNameOf(project, bufferId));
                    // Not heard here, but still the project's: the next save keeps it.
                    this.audioService.keepSource?.(bufferId, source);
                }
            }
            // The document is open either way; the user is told which music did not come with it.
            if (undecoded.length > 0) return ok(`Project Loaded, but its audio could not be decoded: ${undecoded.join(', ')}`);
            return ok('Project Loaded');
        } catch (err) {
            return fail(`Load Error: ${messageOf(err)}`);
        } finally {
            // The back end holds what it read for a document the page did not take.
            if (refused) this.audioService.release?.(refused);
        }
    }

    async createNew(confirm = true) {
        if (confirm && this.hasUnsavedChanges()) {
            const yes = await this.showConfirm('You have unsaved changes. Create new project anyway?');
            if (!yes) return fail('New project cancelled');
        }
        this._stopAudio();
        this.stateManager.replaceState(createInitialState(), true);
        return ok('New Project Created');
    }

    // Refuses while two hardware profiles claim the same prop; gives the message or null.
    profileConflictMessage(action) {
        const profiles = this.stateManager.get('project.settings.profiles') || [];
        const conflicts = findProfileOverlaps(profiles);
        if (conflicts.length === 0) return null;
        return `Cannot ${action}: Hardware profile conflicts detected.\n\n${formatProfileOverlaps(conflicts, profiles)}\n\n`
            + `Please fix overlapping prop assignments in Settings before ${action === 'export' ? 'exporting' : 'uploading'}.`;
    }

    async exportBinary() {
        try {
            if (!this.backend.capabilities.exportBinary) return fail('Export is not available in the online version');
            const conflict = this.profileConflictMessage('export');
            if (conflict) return fail(conflict);
            const answer = await this.backend.saveBinary(JSON.stringify(this.stateManager.get('project')));
            // A cancelled export is reported like a failure, with the back end's words.
            if (answer.status === RESULT.OK) return ok(answer.message || 'Binary Exported');
            return fail(answer.message);
        } catch (err) {
            return fail(`Export Error: ${messageOf(err)}`);
        }
    }

    async uploadToDevice() {
        try {
            if (!this.backend.capabilities.upload) return fail('Upload is not available in the online version');
            const conflict = this.profileConflictMessage('upload');
            if (conflict) return fail(conflict);
            const answer = await this.backend.uploadToPico(JSON.stringify(this.stateManager.get('project')));
            return answer.status === RESULT.OK ? ok(answer.message) : fail(answer.message);
        } catch (err) {
            return fail(`Upload Error: ${messageOf(err)}`);
        }
    }
}

export default ProjectService;
