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
  { path: '/', component: () => import('../timer/TimerPage.vue'), meta: { title: 'Timer' } },
  { path: '/login', component: () => import('./pages/LoginPage.vue'), meta: { ...blank, title: 'Sign in' } },
  { path: '/register', component: () => import('./pages/RegisterPage.vue'), meta: { ...blank, title: 'Create account' } },
  { path: '/forgot-password', component: () => import('./pages/ForgotPasswordPage.vue'), meta: { ...blank, title: 'Reset password' } },
  { path: '/reset-password', component: () => import('./pages/ResetPasswordPage.vue'), meta: { ...blank, title: 'Set new password' } },
  { path: '/invite/:token', component: () => import('./pages/InvitePage.vue'), meta: { ...blank, title: 'Invitation' } },
  { path: '/projects', component: () => import('../organisation/projects/ProjectsPage.vue'), meta: { title: 'Projects' } },
  {
    path: '/projects/:id',
    component: () => import('../organisation/projects/ProjectFrame.vue'),
    meta: { title: 'Project' },
    children: [
      { path: '', component: () => import('../organisation/projects/ProjectOverview.vue') },
      { path: 'settings', component: () => import('../organisation/projects/ProjectSettings.vue') },
    ],
  },
  { path: '/clients', component: () => import('../organisation/clients/ClientsPage.vue'), meta: { title: 'Clients' } },
  {
    path: '/clients/:id',
    component: () => import('../organisation/clients/ClientFrame.vue'),
    meta: { title: 'Client' },
    children: [
      { path: '', component: () => import('../organisation/clients/ClientOverview.vue') },
      { path: 'settings', component: () => import('../organisation/clients/ClientSettings.vue') },
    ],
  },
  { path: '/tags', component: () => import('../organisation/tags/TagsPage.vue'), meta: { title: 'Tags' } },
  {
    path: '/tags/:id',
    component: () => import('../organisation/tags/TagFrame.vue'),
    meta: { title: 'Tag' },
    children: [
      { path: '', component: () => import('../organisation/tags/TagOverview.vue') },
      { path: 'settings', component: () => import('../organisation/tags/TagSettings.vue') },
    ],
  },
  { path: '/reports/pdf', component: () => import('../reports/PdfReportPage.vue'), meta: { layout: 'none', title: 'Report' } },
  { path: '/:pathMatch(.*)*', component: () => import('./pages/NotFoundPage.vue'), meta: { title: 'Page not found' } },
]

export function createAppRouter() {
  return createRouter({ history: createWebHistory('/'), routes })
}
