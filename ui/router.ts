// The composition root's routes: every feature's pages, so it sits above the feature folders and core/.
import { createRouter, createWebHistory, type RouteRecordRaw } from 'vue-router'

export type LayoutName = 'default' | 'blank' | 'widget' | 'none'

declare module 'vue-router' {
  interface RouteMeta {
    layout?: LayoutName
    title?: string
  }
}

const blank = { layout: 'blank' as const }

export const routes: RouteRecordRaw[] = [
  { path: '/', component: () => import('./timer/TimerPage.vue') },
  { path: '/login', component: () => import('./core/pages/LoginPage.vue'), meta: { ...blank } },
  { path: '/register', component: () => import('./core/pages/RegisterPage.vue'), meta: { ...blank } },
  { path: '/forgot-password', component: () => import('./core/pages/ForgotPasswordPage.vue'), meta: { ...blank } },
  { path: '/reset-password', component: () => import('./core/pages/ResetPasswordPage.vue'), meta: { ...blank } },
  { path: '/confirm-email', component: () => import('./core/pages/ConfirmEmailPage.vue'), meta: { ...blank } },
  { path: '/verify-email', component: () => import('./core/pages/VerifyEmailPage.vue'), meta: { ...blank } },
  { path: '/invite/:token', component: () => import('./core/pages/InvitePage.vue'), meta: { ...blank } },
  { path: '/projects', component: () => import('./organisation/projects/ProjectsPage.vue') },
  {
    path: '/projects/:id',
    component: () => import('./organisation/projects/ProjectFrame.vue'),
    
    children: [
      { path: '', component: () => import('./organisation/projects/ProjectOverview.vue') },
      { path: 'rates', component: () => import('./organisation/rates/ProjectRates.vue') },
      { path: 'settings', component: () => import('./organisation/projects/ProjectSettings.vue') },
    ],
  },
  { path: '/clients', component: () => import('./organisation/clients/ClientsPage.vue') },
  {
    path: '/clients/:id',
    component: () => import('./organisation/clients/ClientFrame.vue'),
    
    children: [
      { path: '', component: () => import('./organisation/clients/ClientOverview.vue') },
      { path: 'rates', component: () => import('./organisation/rates/ClientRates.vue') },
      { path: 'settings', component: () => import('./organisation/clients/ClientSettings.vue') },
    ],
  },
  { path: '/tags', component: () => import('./organisation/tags/TagsPage.vue') },
  {
    path: '/tags/:id',
    component: () => import('./organisation/tags/TagFrame.vue'),
    
    children: [
      { path: '', component: () => import('./organisation/tags/TagOverview.vue') },
      { path: 'settings', component: () => import('./organisation/tags/TagSettings.vue') },
    ],
  },
  { path: '/dashboard', component: () => import('./timer/dashboard/DashboardPage.vue') },
  { path: '/calendar', component: () => import('./calendar/CalendarPage.vue') },
  {
    path: '/reports',
    component: () => import('./reports/ReportsFrame.vue'),
    children: [
      { path: '', component: () => import('./reports/ReportsPage.vue') },
      { path: 'export', component: () => import('./reports/export/ExportPage.vue') },
      { path: 'import', component: () => import('./reports/import/ImportPage.vue') },
    ],
  },
  {
    path: '/settings',
    component: () => import('./settings/SettingsFrame.vue'),
    meta: { title: 'Settings' },
    children: [
      { path: '', component: () => import('./settings/profile/ProfilePage.vue') },
      { path: 'notifications', component: () => import('./settings/notifications/NotificationsPage.vue') },
      { path: 'goals', component: () => import('./settings/goals/GoalSettings.vue') },
      { path: 'shortcuts', component: () => import('./settings/shortcuts/ShortcutsPage.vue') },
      { path: 'privacy', component: () => import('./settings/privacy/PrivacyPage.vue') },
      { path: 'about', component: () => import('./settings/about/AboutPage.vue') },
      { path: 'integrations', component: () => import('./integrations/settings/IntegrationsListPage.vue') },
      { path: 'integrations/new', component: () => import('./integrations/settings/ConnectPage.vue') },
      {
        path: 'integrations/:instanceId',
        component: () => import('./integrations/settings/InstanceFrame.vue'),
        children: [
          { path: '', component: () => import('./integrations/settings/InstanceSettingsTab.vue') },
          { path: 'tag-mappings', component: () => import('./integrations/settings/TagMappingsTab.vue') },
          { path: 'default-activities', component: () => import('./integrations/settings/DefaultActivitiesTab.vue') },
          { path: 'custom-field-mappings', component: () => import('./integrations/settings/CustomFieldsTab.vue') },
          { path: 'project-mappings', component: () => import('./integrations/settings/ProjectMappingsTab.vue') },
        ],
      },
    ],
  },
  { path: '/workspace/new', component: () => import('./workspace/CreateWorkspacePage.vue'), meta: { title: 'Create workspace' } },
  {
    path: '/workspace/settings',
    component: () => import('./workspace/WorkspaceSettingsFrame.vue'),
    meta: { title: 'Workspace settings' },
    children: [
      { path: '', component: () => import('./workspace/GeneralTab.vue') },
      { path: 'rates', component: () => import('./workspace/RatesTab.vue') },
      { path: 'members', component: () => import('./workspace/MembersTab.vue') },
      { path: 'invitations', component: () => import('./workspace/InvitationsTab.vue') },
      { path: 'danger', component: () => import('./workspace/DangerTab.vue') },
    ],
  },
  { path: '/workspace/team', component: () => import('./workspace/TeamPage.vue'), meta: { title: 'Team' } },
  {
    path: '/admin',
    component: () => import('./admin/AdminFrame.vue'),
    meta: { title: 'Admin' },
    children: [
      { path: '', component: () => import('./admin/FeatureFlagsPage.vue') },
      { path: 'bug-reports', component: () => import('./admin/BugReportsPage.vue') },
    ],
  },
  { path: '/reports/pdf', component: () => import('./reports/PdfReportPage.vue'), meta: { layout: 'none' } },
  { path: '/widget', component: () => import('./widget/WidgetPage.vue'), meta: { layout: 'widget' } },
  { path: '/:pathMatch(.*)*', component: () => import('./core/pages/NotFoundPage.vue') },
]

export function createAppRouter() {
  return createRouter({ history: createWebHistory('/'), routes })
}
