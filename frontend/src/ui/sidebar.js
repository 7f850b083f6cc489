// The sidebar: the inspector pane that turns into the application menu. The
// mode manager keeps the inspector's scroll and sections while the menu is
// shown; the menu draws the registry's commands.

import { SidebarModeManager } from '../controllers/SidebarModeManager.js';
import { MenuRenderer } from '../views/MenuRenderer.js';

/** Wires the sidebar's buttons, the menu over `actions` and the theme group; returns the mode manager. */
export function initSidebar({ doc = document, inspector, themes, actions }) {
    const $ = (id) => doc.getElementById(id);
    const sidebar = new SidebarModeManager({ doc }).init({
        inspectorRenderer: inspector,
        pane: $('pane-inspector'),
        title: $('sidebar-title'),
        icon: $('sidebar-icon'),
        backButton: $('btn-sidebar-back'),
        closeButton: $('btn-sidebar-close'),
        menuButton: $('btn-menu'),
    });
    new MenuRenderer({ doc }).init({
        sidebarManager: sidebar, content: $('menu-content'), title: $('sidebar-title'), backButton: $('btn-sidebar-back'),
        themeManager: themes, actions,
    });
    return sidebar;
}
