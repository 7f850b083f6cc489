// Validators for values typed by the user and for clips, tracks and whole
// projects. None of them throws: each returns {valid, error} (or
// {valid, errors} for a project) with a fixed English message.

const ok = () => ({ valid: true });
const fail = (error) => ({ valid: false, error });
const isNumber = (v) => typeof v === 'number' && !Number.isNaN(v);
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function validateHexColor(color) {
    if (typeof color !== 'string') return fail('Color must be a string');
    if (!/^#?[0-9a-fA-F]{6}$/.test(color)) return fail('Invalid hex color format (expected #RRGGBB)');
    return ok();
}

export function validateTime(time, max = Infinity) {
    if (!isNumber(time)) return fail('Time must be a number');
    if (time < 0) return fail('Time cannot be negative');
    if (time > max) return fail(`Time cannot exceed ${max}ms`);
    return ok();
}

export function validateDuration(duration, min = 100, max = Infinity) {
    if (!isNumber(duration)) return fail('Duration must be a number');
    if (duration < min) return fail(`Duration must be at least ${min}ms`);
    if (duration > max) return fail(`Duration cannot exceed ${max}ms`);
    return ok();
}

export function validateLedCount(count) {
    if (!isNumber(count)) return fail('LED count must be a number');
    if (!Number.isInteger(count)) return fail('LED count must be an integer');
    if (count < 1 || count > 1000) return fail('LED count must be between 1 and 1000');
    return ok();
}

export function validateBrightness(value) {
    if (!isNumber(value)) return fail('Brightness must be a number');
    if (!Number.isInteger(value)) return fail('Brightness must be an integer');
    if (value < 0 || value > 255) return fail('Brightness must be between 0 and 255');
    return ok();
}

export function validateProjectName(name) {
    if (typeof name !== 'string') return fail('Project name must be a string');
    if (name.trim() === '') return fail('Project name cannot be empty');
    if ([...name].length > 100) return fail('Project name is too long (max 100 characters)');
    if (/[<>:"/\\|?*]/.test(name)) return fail('Project name contains invalid characters');
    return ok();
}

export function validateClip(clip) {
    if (!isObject(clip)) return fail('Clip must be an object');
    if (!clip.id) return fail('Clip must have an id');
    if (!clip.type) return fail('Clip must have a type');

    const start = validateTime(clip.startTime);
    if (!start.valid) return fail(`Invalid startTime: ${start.error}`);
    const duration = validateDuration(clip.duration, 100);
    if (!duration.valid) return fail(`Invalid duration: ${duration.error}`);

    if (clip.type !== 'audio' && isObject(clip.props)) {
        for (const key of ['color', 'colorStart']) {
            const value = clip.props[key];
            if (value === undefined || value === null || value === '') continue;
            const color = validateHexColor(value);
            if (!color.valid) return fail(`Invalid ${key}: ${color.error}`);
        }
    }
    return ok();
}

export function validateTrack(track) {
    if (!isObject(track)) return fail('Track must be an object');
    if (!track.id) return fail('Track must have an id');
    if (track.type !== 'led' && track.type !== 'audio') return fail('Track type must be "led" or "audio"');
    if (!Array.isArray(track.clips)) return fail('Track clips must be an array');
    for (let i = 0; i < track.clips.length; i++) {
        const result = validateClip(track.clips[i]);
        if (!result.valid) return fail(`Clip ${i}: ${result.error}`);
    }
    return ok();
}

export function validateProject(project) {
    if (!isObject(project)) return { valid: false, errors: ['Project must be an object'] };
    const errors = [];

    if (project.name !== undefined && project.name !== null && project.name !== '') {
        const name = validateProjectName(project.name);
        if (!name.valid) errors.push(name.error);
    }
    if (project.duration !== undefined) {
        const duration = validateDuration(project.duration, 1000, 600000);
        if (!duration.valid) errors.push(`Project ${duration.error}`);
    }
    const settings = isObject(project.settings) ? project.settings : null;
    if (settings && settings.ledCount !== undefined) {
        const count = validateLedCount(settings.ledCount);
        if (!count.valid) errors.push(count.error);
    }
    if (settings && settings.brightness !== undefined) {
        const brightness = validateBrightness(settings.brightness);
        if (!brightness.valid) errors.push(brightness.error);
    }
    if (!Array.isArray(project.tracks)) {
        errors.push('Project must have a tracks array');
    } else {
        project.tracks.forEach((track, i) => {
            const result = validateTrack(track);
            if (!result.valid) errors.push(`Track ${i}: ${result.error}`);
        });
    }
    return { valid: errors.length === 0, errors };
}
